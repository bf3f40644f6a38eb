#pragma once
// The catalogue order of every section of one language, as the catalogue by
// subject shows it: depth first from the roots, each level in its own order,
// numbered from 0. Categories and books are read as the lazy catalogue reads
// them; the sections one book at a time, so what the walk holds grows with
// the largest book, not with the library. A read that fails throws.

#include "core/SectionsCatalogPositions.h"
#include "core/TarnolixConstants.h"

#include <memory>

class TarnolixDB;

SectionsCatalogPositions catalogSectionPositions(const std::shared_ptr<TarnolixDB>& db,
                                                 TarnolixConstants::Language language);
