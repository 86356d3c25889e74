// BXStringPaths.cpp - path operations on strings.
//
// Paths are taken apart and put together as text: components between slashes, an extension
// after the last dot of the last component. Every result goes through `normalized`, so repeated
// slashes never survive and only the root keeps a trailing slash. Slashes and dots are ASCII, so
// working on the UTF-8 bytes never splits a character.
#include "plinth/BXString.h"

#include "plinth/BXArray.h"
#include "plinth/BXException.h"
#include "plinth/BXPathUtilities.h"

#include <climits>
#include <cstdlib>
#include <optional>
#include <string>
#include <vector>

namespace {

// Collapses runs of slashes and drops a trailing slash (the root "/" keeps its own).
std::string normalized(std::string_view path) {
    // Only the last byte written is compared, so a run of slashes of any length leaves one:
    // "/usr//lib/" becomes "/usr/lib". An empty path stays empty.
    std::string out;
    out.reserve(path.size());
    for (char c : path) {
        if (c == '/' && !out.empty() && out.back() == '/') continue;
        out.push_back(c);
    }
    if (out.size() > 1 && out.back() == '/') out.pop_back();
    return out;
}

// The views point into the text behind `path`, which must outlive the result. Empty pieces are
// skipped, so "/a//b/" and "a/b" both give "a" and "b"; a caller that must tell them apart tests
// for the leading slash itself.
std::vector<std::string_view> componentsOf(std::string_view path) {
    std::vector<std::string_view> parts;
    size_t start = 0;
    while (start < path.size()) {
        size_t slash = path.find('/', start);
        if (slash == std::string_view::npos) slash = path.size();
        if (slash > start) parts.push_back(path.substr(start, slash - start));
        start = slash + 1;
    }
    return parts;
}

// Normalizing first keeps a trailing slash from hiding the name: "/a/b/" gives "b". The root
// answers "/" and an empty path stays empty.
std::string lastComponent(std::string_view path) {
    std::string n = normalized(path);
    if (n == "/") return n;
    size_t slash = n.rfind('/');
    return slash == std::string::npos ? n : n.substr(slash + 1);
}

std::string extensionOf(std::string_view path) {
    std::string last = lastComponent(path);
    size_t dot = last.rfind('.');
    // A dot that begins the name marks a hidden file, not an extension, and a dot at the end has
    // nothing after it: ".profile" and "name." have none, while "a.tar.gz" gives "gz".
    if (last == "/" || dot == std::string::npos || dot == 0 || dot + 1 == last.size()) return {};
    return last.substr(dot + 1);
}

std::string expandedTilde(std::string_view path) {
    // Without a tilde the text comes back exactly as given, repeated slashes included.
    if (!path.starts_with('~')) return std::string(path);
    size_t slash = path.find('/');
    // In "~ann/docs" the slash is at 4, so the user is the 3 bytes after the tilde and the rest is
    // "/docs". A bare "~" or "~/docs" leaves the user empty, which selects the current user's
    // home.
    std::string_view user = path.substr(1, slash == std::string_view::npos ? std::string_view::npos : slash - 1);
    Ref<BXString> home = user.empty() ? BXHomeDirectory() : BXHomeDirectoryForUser(user);
    // An unknown home leaves the path as written, tilde included.
    if (!home || home->isEmpty()) return std::string(path);
    std::string rest = slash == std::string_view::npos ? std::string() : std::string(path.substr(slash));
    return normalized(home->utf8() + rest);
}

// Works on the text alone and never asks the file system, so ".." cancels the name before it even
// if that name is a link. An empty path stays empty, but one whose parts all cancel, such as
// "a/..", becomes ".".
std::string standardized(std::string_view path) {
    std::string expanded = expandedTilde(path);
    if (expanded.empty()) return expanded;
    bool absolute = expanded.front() == '/';
    std::vector<std::string_view> kept;
    for (std::string_view part : componentsOf(expanded)) {
        if (part == ".") continue;
        if (part == "..") {
            // A ".." with nothing to cancel is dropped at the root, so "/../a" is "/a", but kept
            // in a relative path: "../../a" stays whole because one ".." may not cancel another.
            if (!kept.empty() && kept.back() != "..") kept.pop_back();
            else if (!absolute) kept.push_back(part);
            continue;
        }
        kept.push_back(part);
    }
    std::string out = absolute ? "/" : "";
    for (size_t i = 0; i < kept.size(); ++i) {
        if (i > 0) out.push_back('/');
        out.append(kept[i]);
    }
    return out.empty() ? std::string(".") : out;
}

// The real path of `path`, or nothing when it does not exist or cannot be resolved.
std::optional<std::string> realPath(const std::string& path) {
    char buffer[PATH_MAX];
    if (!::realpath(path.c_str(), buffer)) return std::nullopt;
    return std::string(buffer);
}

}  // namespace

Ref<BXString> BXString::pathWithComponents(const BXArray* components) {
    std::string out;
    if (components) {
        for (const Ref<BXObject>& element : *components) {
            auto component = BXCast<BXString>(element);
            if (!component)
                BXException::raise(BXInvalidArgumentException, "path component %@ is not a string", element);
            // A leading "/" component gives "//usr" here, which `normalized` turns into "/usr";
            // this lets the output of `pathComponents` be joined again.
            if (!out.empty()) out.push_back('/');
            out.append(component->utf8());
        }
    }
    return BXStr(normalized(out));
}

Ref<BXArray> BXString::pathComponents() const {
    auto parts = make<BXMutableArray>();
    // The root is a component of its own, as `componentsOf` drops the slash that tells "/usr" from
    // "usr".
    if (_text.starts_with('/')) parts->addObject(BXStr("/"));
    for (std::string_view part : componentsOf(_text)) parts->addObject(BXStr(part));
    return parts;
}

bool BXString::isAbsolutePath() const { return _text.starts_with('/') || _text.starts_with('~'); }

Ref<BXString> BXString::lastPathComponent() const { return BXStr(lastComponent(_text)); }

Ref<BXString> BXString::stringByAppendingPathComponent(std::string_view component) const {
    // Joining to an empty path would put a slash in front and make a relative component absolute.
    if (_text.empty()) return BXStr(normalized(component));
    std::string joined = _text;
    joined.push_back('/');
    joined.append(component);
    return BXStr(normalized(joined));
}

Ref<BXString> BXString::stringByDeletingLastPathComponent() const {
    std::string n = normalized(_text);
    if (n == "/") return BXStr(n);
    size_t slash = n.rfind('/');
    if (slash == std::string::npos) return BXStr("");
    // For "/usr" the only slash is the root's, so the parent is "/" rather than an empty string.
    return BXStr(slash == 0 ? std::string_view("/") : std::string_view(n).substr(0, slash));
}

Ref<BXString> BXString::pathExtension() const { return BXStr(extensionOf(_text)); }

Ref<BXString> BXString::stringByDeletingPathExtension() const {
    std::string n = normalized(_text);
    std::string extension = extensionOf(n);
    // The extra 1 is the dot. Since `n` has no trailing slash, the extension is its very end:
    // "/a/b.txt" loses 3 + 1 of its 8 bytes.
    if (!extension.empty()) n.resize(n.size() - extension.size() - 1);
    return BXStr(n);
}

Ref<BXString> BXString::stringByAppendingPathExtension(std::string_view extension) const {
    std::string n = normalized(_text);
    // Answers null where there is no name to extend, or where a slash in the extension would start
    // a new component.
    if (n.empty() || n == "/" || extension.find('/') != std::string_view::npos) return nullptr;
    if (extension.empty()) return BXStr(n);
    n.push_back('.');
    n.append(extension);
    return BXStr(n);
}

Ref<BXString> BXString::stringByExpandingTildeInPath() const { return BXStr(expandedTilde(_text)); }

Ref<BXString> BXString::stringByStandardizingPath() const { return BXStr(standardized(_text)); }

Ref<BXString> BXString::stringByResolvingSymlinksInPath() const {
    std::string path = standardized(_text);
    if (path.empty()) return BXStr(path);
    // Find the longest leading part that resolves; the components after it do not exist yet.
    std::vector<std::string_view> parts = componentsOf(path);
    bool absolute = path.front() == '/';
    // Tries the whole path first, then one component fewer each time. If "/tmp" links to
    // "/private/tmp" and "new/file" does not exist, "/tmp/new/file" resolves at keep = 1 and
    // becomes "/private/tmp/new/file". A relative path turns absolute here, as realpath answers
    // absolute paths.
    for (size_t keep = parts.size(); keep > 0; --keep) {
        std::string prefix = absolute ? "/" : "";
        for (size_t i = 0; i < keep; ++i) {
            if (i > 0) prefix.push_back('/');
            prefix.append(parts[i]);
        }
        std::optional<std::string> real = realPath(prefix);
        if (!real) continue;
        for (size_t i = keep; i < parts.size(); ++i) {
            real->push_back('/');
            real->append(parts[i]);
        }
        // When the prefix resolves to "/", the appended parts make "//x"; standardizing again
        // removes the double slash.
        return BXStr(standardized(*real));
    }
    // Reached when no leading part resolves, and for the root, which has no components to try.
    return BXStr(path);
}
