// MWRelationshipPath.cpp - string operations on relationship paths ("toDept.toLocation").
#include "control/MWRelationshipPath.h"

#include "plinth/BXString.h"

// Cuts dotted relationship paths by plain text search, without checking that the components name
// anything.
bool relationshipPathIsMultiHop(const BXString* path) {
    return path && path->view().find('.') != std::string_view::npos;
}

Ref<BXString> firstComponentFromRelationshipPath(const BXString* path) {
    if (!path) return nullptr;
    size_t dot = path->view().find('.');
    if (dot == std::string_view::npos) return Ref<BXString>(BXCast<BXString>(path->copy().get()));
    return BXStr(path->view().substr(0, dot));
}

Ref<BXString> relationshipPathByDeletingLastComponent(const BXString* path) {
    if (!path) return nullptr;
    // Searches from the end, so "a.b.c" gives "a.b", then "a", then the empty string; a loop that
    // shortens a path must test for empty, not for none.
    size_t dot = path->view().rfind('.');
    return BXStr(dot == std::string_view::npos ? std::string_view() : path->view().substr(0, dot));
}
