// BXFormat.h - the one formatter for printf-style messages with %@ object directives.
//
// Formats are literals, checked when the program is compiled: the number of directives must
// equal the number of arguments and each argument must suit its directive, so outside text can
// never become a format. Directives: %@ (an object, printed by its description; "(null)" for
// none), %s (text), %d %i %u %o %x %X %c (integers; %x and %p print objects and pointers as full
// width addresses), %f %e %g %E %G (floating point), %% (a percent sign). Flags, width, precision
// and the length modifiers h, l, ll, q, z are accepted and ignored where the type already says it.
//
// `BXFormatDynamic` renders a format that is only known at run time (formats read from models)
// and raises BXInvalidArgumentException when the arguments do not match.
#ifndef PLINTH_BXFORMAT_H
#define PLINTH_BXFORMAT_H

#include "plinth/BXObject.h"
#include "plinth/PlinthExport.h"

#include <span>
#include <string>
#include <string_view>
#include <type_traits>

class PLINTH_EXPORT BXFormatArgument {
public:
    enum class Kind : unsigned char { Object, Text, Signed, Unsigned, Double, Pointer, Character };

    BXFormatArgument(const BXObject* o) : _kind(Kind::Object) { _v.object = o; }
    template <class T>
    BXFormatArgument(const Ref<T>& o) : _kind(Kind::Object) { _v.object = o.get(); }
    BXFormatArgument(std::nullptr_t) : _kind(Kind::Object) { _v.object = nullptr; }
    BXFormatArgument(const char* s) : _kind(Kind::Text) { _v.text = s ? std::string_view(s) : std::string_view("(null)"); }
    BXFormatArgument(const std::string& s) : _kind(Kind::Text) { _v.text = s; }
    BXFormatArgument(std::string_view s) : _kind(Kind::Text) { _v.text = s; }
    BXFormatArgument(BXSelector s) : _kind(Kind::Text) { _v.text = s ? std::string_view(s.name()) : std::string_view("(null)"); }
    BXFormatArgument(char c) : _kind(Kind::Character) { _v.integer = static_cast<unsigned char>(c); }
    BXFormatArgument(bool b) : _kind(Kind::Signed) { _v.integer = b ? 1 : 0; }
    BXFormatArgument(double d) : _kind(Kind::Double) { _v.real = d; }
    BXFormatArgument(float d) : _kind(Kind::Double) { _v.real = d; }
    BXFormatArgument(const void* p) : _kind(Kind::Pointer) { _v.pointer = p; }
    template <class T, std::enable_if_t<std::is_integral_v<T> && !std::is_same_v<T, bool> && !std::is_same_v<T, char>, int> = 0>
    BXFormatArgument(T i) : _kind(std::is_signed_v<T> ? Kind::Signed : Kind::Unsigned) {
        if constexpr (std::is_signed_v<T>) _v.integer = static_cast<long long>(i);
        else _v.unsignedInteger = static_cast<unsigned long long>(i);
    }
    template <class T, std::enable_if_t<std::is_enum_v<T>, int> = 0>
    BXFormatArgument(T e) : BXFormatArgument(static_cast<std::underlying_type_t<T>>(e)) {}

    Kind kind() const { return _kind; }
    const BXObject* object() const { return _v.object; }
    std::string_view text() const { return _v.text; }
    long long integer() const { return _v.integer; }
    unsigned long long unsignedInteger() const { return _v.unsignedInteger; }
    double real() const { return _v.real; }
    const void* pointer() const { return _v.pointer; }

private:
    Kind _kind;
    union Value {
        Value() : integer(0) {}
        const BXObject* object;
        std::string_view text;
        long long integer;
        unsigned long long unsignedInteger;
        double real;
        const void* pointer;
    } _v;
};

namespace internal {

// Compile-time classification of argument types, matching BXFormatArgument's constructors.
template <class T>
constexpr BXFormatArgument::Kind BXFormatKindOf() {
    using D = std::remove_cvref_t<T>;
    using K = BXFormatArgument::Kind;
    if constexpr (std::is_same_v<D, std::nullptr_t>) return K::Object;
    else if constexpr (std::is_same_v<D, bool>) return K::Signed;
    else if constexpr (std::is_same_v<D, char>) return K::Character;
    else if constexpr (std::is_same_v<D, BXSelector> || std::is_same_v<D, std::string> ||
                       std::is_same_v<D, std::string_view> || std::is_same_v<std::decay_t<D>, const char*> ||
                       std::is_same_v<std::decay_t<D>, char*>)
        return K::Text;
    else if constexpr (std::is_floating_point_v<D>) return K::Double;
    else if constexpr (std::is_enum_v<D>) return std::is_signed_v<std::underlying_type_t<D>> ? K::Signed : K::Unsigned;
    else if constexpr (std::is_integral_v<D>) return std::is_signed_v<D> ? K::Signed : K::Unsigned;
    else if constexpr (std::is_pointer_v<D> && std::is_base_of_v<BXObject, std::remove_cv_t<std::remove_pointer_t<D>>>) return K::Object;
    else if constexpr (std::is_pointer_v<D>) return K::Pointer;
    else if constexpr (requires(const D& d) { d.get(); } && std::is_pointer_v<decltype(std::declval<D>().get())>) return K::Object;
    else static_assert(sizeof(T) == 0, "type cannot be formatted");
}

// Whether an argument of `kind` suits conversion character `conversion`.
constexpr bool BXFormatAccepts(char conversion, BXFormatArgument::Kind kind) {
    using K = BXFormatArgument::Kind;
    switch (conversion) {
    case '@': return kind == K::Object || kind == K::Text;
    case 's': return kind == K::Text;
    case 'd': case 'i': case 'c': return kind == K::Signed || kind == K::Unsigned || kind == K::Character;
    case 'u': case 'o': return kind == K::Signed || kind == K::Unsigned || kind == K::Character;
    case 'x': case 'X': return kind == K::Signed || kind == K::Unsigned || kind == K::Character ||
                               kind == K::Pointer || kind == K::Object;
    case 'p': return kind == K::Pointer || kind == K::Object;
    case 'f': case 'F': case 'e': case 'E': case 'g': case 'G': return kind == K::Double;
    default: return false;
    }
}

// Walks a format; answers the position just after the next directive's conversion character, or
// npos at the end. `conversion` receives the character ('%' for "%%", 0 for a broken directive).
constexpr size_t BXFormatNextDirective(std::string_view format, size_t from, char& conversion) {
    size_t i = format.find('%', from);
    if (i == std::string_view::npos) return std::string_view::npos;
    ++i;
    while (i < format.size() && std::string_view("-+ #0'").find(format[i]) != std::string_view::npos) ++i;
    while (i < format.size() && format[i] >= '0' && format[i] <= '9') ++i;
    if (i < format.size() && format[i] == '.') {
        ++i;
        while (i < format.size() && format[i] >= '0' && format[i] <= '9') ++i;
    }
    while (i < format.size() && std::string_view("hlqzjt").find(format[i]) != std::string_view::npos) ++i;
    if (i >= format.size()) { conversion = 0; return format.size(); }
    conversion = format[i];
    if (std::string_view("%@sdicuoxXpfFeEgG").find(conversion) == std::string_view::npos) conversion = 0;
    return i + 1;
}

void BXFormatErrorInFormat();  // never defined as constexpr: calling it fails compilation

}  // namespace internal

template <class... Args>
class BXBasicFormatString {
public:
    template <size_t N>
    consteval BXBasicFormatString(const char (&format)[N]) : _format(format, N - 1) {
        constexpr BXFormatArgument::Kind kinds[] = {internal::BXFormatKindOf<Args>()..., BXFormatArgument::Kind::Object};
        size_t argument = 0;
        size_t position = 0;
        char conversion = 0;
        while ((position = internal::BXFormatNextDirective(_format, position, conversion)) != std::string_view::npos) {
            if (conversion == '%') continue;
            if (conversion == 0) internal::BXFormatErrorInFormat();          // unrecognized directive
            if (argument >= sizeof...(Args)) internal::BXFormatErrorInFormat();  // too few arguments
            if (!internal::BXFormatAccepts(conversion, kinds[argument])) internal::BXFormatErrorInFormat();
            ++argument;
        }
        if (argument != sizeof...(Args)) internal::BXFormatErrorInFormat();  // too many arguments
    }
    constexpr std::string_view get() const { return _format; }

private:
    std::string_view _format;
};

template <class... Args>
using BXFormatString = BXBasicFormatString<std::type_identity_t<Args>...>;

// Renders a checked format (the arguments were checked at compile time).
PLINTH_EXPORT std::string BXRenderFormat(std::string_view format, std::span<const BXFormatArgument> arguments);

// Renders a format known only at run time. Raises BXInvalidArgumentException naming the format
// when a directive is unrecognized or the arguments do not match the directives.
PLINTH_EXPORT std::string BXFormatDynamic(std::string_view format, std::span<const BXFormatArgument> arguments);

template <class... Args>
std::string BXFormat(BXFormatString<Args...> format, Args&&... args) {
    const BXFormatArgument arguments[] = {BXFormatArgument(args)..., BXFormatArgument(nullptr)};
    return BXRenderFormat(format.get(), std::span<const BXFormatArgument>(arguments, sizeof...(Args)));
}

#endif
