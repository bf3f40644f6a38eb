#pragma once
// The Content-Security-Policy of every document the "tarnolix" scheme serves.
//
// Paragraphs, annotations, person descriptions and glossary articles are the
// library's own markup, sanitized on the way in (core/LibraryMarkup.h). The
// policy keeps whatever it holds off the network and away from the tab's
// web-channel object: a page loads and connects only to the program's scheme
// (images also from data: URLs), posts no form, loads no frame (a frame
// written out in the markup, a srcdoc, inherits the policy), and runs only
// the program's script files. No inline script or handler runs at all: the
// generated pages name what a click does in data attributes, and the page
// scripts attach the handlers (registerPageActions in js/myscript.js).
//
// Qt's request job sets no response headers: the policy goes into each
// document as a meta element in its head, before any element it governs.

#include <QByteArray>

// The policy's text.
const QByteArray& contentSecurityPolicy();
// The head's meta element that carries it, with its line feed.
const QByteArray& contentSecurityPolicyMeta();
