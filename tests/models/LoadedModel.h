#pragma once
// A catalogue model of the Russian catalogue, loaded in list or search mode.

#include "core/TarnolixConstants.h"

#include <memory>

template <typename Model>
std::unique_ptr<Model> loaded(bool searchMode)
{
    auto m = std::make_unique<Model>();
    m->setLanguage(TarnolixConstants::Russian);
    m->reload(searchMode);
    return m;
}
