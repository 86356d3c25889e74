// BXFormat.cpp - rendering of %@-style formats.
#include "plinth/BXFormat.h"

#include "plinth/BXException.h"
#include "plinth/BXString.h"
#include "plinth/internal/BXCLocale.h"
#include "plinth/internal/BXUTF8.h"

#include <cinttypes>
#include <cstdio>

namespace {

using Kind = BXFormatArgument::Kind;

// Flags, width and precision of a directive, for the directives rendered here (text and
// characters), which count characters rather than bytes.
struct Layout {
    bool leftAligned = false;
    size_t width = 0;
    size_t precision = std::string_view::npos;  // npos: none
};

Layout layoutOf(std::string_view spec) {
    Layout layout;
    size_t i = 1;  // after '%'
    for (; i < spec.size() && std::string_view("-+ #0'").find(spec[i]) != std::string_view::npos; ++i)
        if (spec[i] == '-') layout.leftAligned = true;
    for (; i < spec.size() && spec[i] >= '0' && spec[i] <= '9'; ++i) layout.width = layout.width * 10 + static_cast<size_t>(spec[i] - '0');
    if (i < spec.size() && spec[i] == '.') {
        layout.precision = 0;
        for (++i; i < spec.size() && spec[i] >= '0' && spec[i] <= '9'; ++i)
            layout.precision = layout.precision * 10 + static_cast<size_t>(spec[i] - '0');
    }
    return layout;
}

// Appends text cut to the precision and padded to the width, both counted in characters.
void appendText(std::string& out, std::string_view text, const Layout& layout) {
    if (layout.precision != std::string_view::npos) text = text.substr(0, internal::BXUTF8Offset(text, layout.precision));
    size_t length = internal::BXUTF8Length(text);
    size_t padding = layout.width > length ? layout.width - length : 0;
    if (!layout.leftAligned) out.append(padding, ' ');
    out.append(text);
    if (layout.leftAligned) out.append(padding, ' ');
}

// Renders one directive. `spec` is the directive's text from '%' to its conversion character,
// which the caller has checked, so handing it to snprintf with one argument of the right C type
// is safe.
void renderDirective(std::string& out, std::string_view spec, const BXFormatArgument& argument) {
    char conversion = spec.back();
    std::string flags(spec.substr(0, spec.size() - 1));  // "%", flags, width, precision, length
    while (!flags.empty() && std::string_view("hlqzjt").find(flags.back()) != std::string_view::npos) flags.pop_back();
    char buffer[128];
    auto emit = [&](const std::string& f, auto value) {
        int n = std::snprintf(buffer, sizeof buffer, f.c_str(), value);
        if (n < 0) return;
        if (static_cast<size_t>(n) < sizeof buffer) {
            out.append(buffer, static_cast<size_t>(n));
            return;
        }
        std::string big(static_cast<size_t>(n) + 1, '\0');
        std::snprintf(big.data(), big.size(), f.c_str(), value);
        out.append(big.data(), static_cast<size_t>(n));
    };
    auto text = [&](std::string_view s) { appendText(out, s, layoutOf(spec)); };

    switch (conversion) {
    case '@':
        if (argument.kind() == Kind::Text) return text(argument.text());
        if (!argument.object()) return text("(null)");
        return text(argument.object()->description()->view());
    case 's':
        return text(argument.text());
    case 'p':
    case 'x':
    case 'X':
        if (argument.kind() == Kind::Pointer || argument.kind() == Kind::Object) {
            // Addresses always print at full width, whatever the format asks.
            const void* address = argument.kind() == Kind::Pointer ? argument.pointer() : argument.object();
            if (conversion == 'p') out.append("0x");
            return emit(conversion == 'X' ? "%016" PRIXPTR : "%016" PRIxPTR, reinterpret_cast<uintptr_t>(address));
        }
        [[fallthrough]];
    case 'o':
    case 'u':
        if (argument.kind() == Kind::Unsigned) return emit(flags + "ll" + conversion, argument.unsignedInteger());
        // A negative value printed unsigned shows its bits at the width of long long.
        return emit(flags + "ll" + conversion, static_cast<unsigned long long>(argument.integer()));
    case 'd':
    case 'i':
        if (argument.kind() == Kind::Unsigned) return emit(flags + "llu", argument.unsignedInteger());
        return emit(flags + "lld", argument.integer());
    case 'c': {
        // The character of a code point (a char is taken as its byte value), written as UTF-8.
        unsigned long long c = argument.kind() == Kind::Unsigned ? argument.unsignedInteger()
                                                                 : static_cast<unsigned long long>(argument.integer());
        std::string character;
        internal::BXAppendUTF8(character, c > 0x10FFFF ? char32_t{0xFFFD} : static_cast<char32_t>(c));
        Layout layout = layoutOf(spec);
        layout.precision = std::string_view::npos;
        return appendText(out, character, layout);
    }
    default:  // floating point
        return emit(flags + conversion, argument.real());
    }
}

std::string render(std::string_view format, std::span<const BXFormatArgument> arguments, bool check) {
    // Numbers print with "." and without grouping whatever locale the process has set.
    internal::BXCLocaleScope cLocale;
    std::string out;
    out.reserve(format.size() + 16 * arguments.size());
    size_t argument = 0;
    size_t position = 0;
    while (position < format.size()) {
        size_t percent = format.find('%', position);
        if (percent == std::string_view::npos) {
            out.append(format.substr(position));
            break;
        }
        out.append(format.substr(position, percent - position));
        char conversion = 0;
        size_t next = internal::BXFormatNextDirective(format, percent, conversion);
        if (conversion == '%') {
            out.push_back('%');
            position = next;
            continue;
        }
        if (check) {
            if (conversion == 0)
                BXException::raise(BXInvalidArgumentException, "unrecognized directive at position %u in format \"%s\"",
                                   percent, format);
            if (argument >= arguments.size())
                BXException::raise(BXInvalidArgumentException, "format \"%s\" needs more than %u arguments",
                                   format, arguments.size());
            if (!internal::BXFormatAccepts(conversion, arguments[argument].kind()))
                BXException::raise(BXInvalidArgumentException, "argument %u does not suit directive %%%c in format \"%s\"",
                                   argument + 1, conversion, format);
        }
        renderDirective(out, format.substr(percent, next - percent), arguments[argument]);
        ++argument;
        position = next;
    }
    if (check && argument != arguments.size())
        BXException::raise(BXInvalidArgumentException, "format \"%s\" takes %u arguments, %u given",
                           format, argument, arguments.size());
    return out;
}

}  // namespace

std::string BXRenderFormat(std::string_view format, std::span<const BXFormatArgument> arguments) {
    return render(format, arguments, false);
}

std::string BXFormatDynamic(std::string_view format, std::span<const BXFormatArgument> arguments) {
    return render(format, arguments, true);
}
