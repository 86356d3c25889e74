// BXNumberFormatter.cpp - numbers to text by patterns such as "#,##0.00", and back.
#include "plinth/BXNumberFormatter.h"

#include "plinth/BXUserDefaults.h"

#include <algorithm>
#include <cctype>
#include <optional>

// Turns numbers into text and text into numbers, both driven by the same patterns, which are
// parsed afresh on each call into affixes and digit counts. Writing converts the value to a
// decimal, picks a pattern by sign, rounds the magnitude and only then lays out digits, separators
// and affixes. Reading strips the affixes of each pattern in turn, reads the rest as a plain
// decimal, and then applies the whole-number and range checks. Both directions build the same
// settings from the separators and the optional currency symbol, so a change to the layout on one
// side usually needs its counterpart on the other. Archiving depends on a fixed field order shared
// by the encoder and the decoder.
BX_DEFINE_CLASS(BXNumberFormatter, BXFormatter)

namespace {

bool isPlaceholder(char c) { return c == '#' || c == '0' || c == ',' || c == '.'; }

// A pattern taken apart.
struct Pattern {
    std::string prefix;
    std::string suffix;
    bool hasPlaceholders = false;
    int minimumIntegerDigits = 0;
    int minimumFractionDigits = 0;
    int maximumFractionDigits = 0;
};

// Splits a pattern into the literal text around its placeholder run and the digit counts of that
// run. For "#,##0.00" both affixes are empty, with at least one integer digit and exactly two
// decimals; "#,##0.##" allows zero to two decimals.
Pattern parsePattern(std::string_view text) {
    Pattern p;
    // The placeholder run is the first run of "#0,." that holds a digit placeholder.
    size_t begin = 0, end = 0;
    for (size_t i = 0; i < text.size();) {
        if (!isPlaceholder(text[i])) {
            ++i;
            continue;
        }
        size_t j = i;
        while (j < text.size() && isPlaceholder(text[j])) ++j;
        std::string_view run = text.substr(i, j - i);
        // A run of only points or commas is literal text: in "No. #0" the first "." is passed
        // over, and the prefix becomes "No. ".
        if (run.find_first_of("#0") != std::string_view::npos) {
            begin = i;
            end = j;
            p.hasPlaceholders = true;
            break;
        }
        i = j;
    }
    // A pattern without digit placeholders is a fixed text, kept whole in the prefix; formatWith()
    // writes it without any digits.
    if (!p.hasPlaceholders) {
        p.prefix = std::string(text);
        return p;
    }
    p.prefix = std::string(text.substr(0, begin));
    p.suffix = std::string(text.substr(end));
    std::string_view run = text.substr(begin, end - begin);
    size_t point = run.find('.');
    std::string_view integer = run.substr(0, point);
    // Only "0" demands an integer digit. "#" and "," add nothing to the count, and grouping is
    // decided by the formatter's flag, not by where the comma stands.
    p.minimumIntegerDigits = static_cast<int>(std::count(integer.begin(), integer.end(), '0'));
    if (point != std::string_view::npos) {
        std::string_view fraction = run.substr(point + 1);
        p.minimumFractionDigits = static_cast<int>(std::count(fraction.begin(), fraction.end(), '0'));
        p.maximumFractionDigits = p.minimumFractionDigits + static_cast<int>(std::count(fraction.begin(), fraction.end(), '#'));
    }
    return p;
}

std::string replaceAll(std::string text, std::string_view target, std::string_view replacement) {
    // An empty target is found at every position, so the loop below would not end.
    if (target.empty()) return text;
    // The search resumes after the inserted text, so a replacement that contains the target, such
    // as "US$" for "$", is not replaced again.
    for (size_t at = text.find(target); at != std::string::npos; at = text.find(target, at + replacement.size()))
        text.replace(at, target.size(), replacement);
    return text;
}

std::string_view trimmed(std::string_view text) {
    while (!text.empty() && std::isspace(static_cast<unsigned char>(text.front()))) text.remove_prefix(1);
    while (!text.empty() && std::isspace(static_cast<unsigned char>(text.back()))) text.remove_suffix(1);
    return text;
}

// Keeps a reference to the caller's string instead of copying it; the cast is needed because Ref
// holds a non-const pointer.
Ref<BXString> str(const BXString* s, std::string_view fallback) { return s ? Ref<BXString>(const_cast<BXString*>(s)) : BXStr(fallback); }

}  // namespace

BXNumberFormatter::BXNumberFormatter()
    : _positiveFormat(BXStr("#,##0.##")), _negativeFormat(BXStr("-#,##0.##")), _stringForNotANumber(BXStr("NaN")),
      _stringForNull(BXString::string()), _thousandSeparator(BXStr(",")), _decimalSeparator(BXStr(".")) {}

void BXNumberFormatter::setPositiveFormat(const BXString* format) {
    _positiveFormat = str(format, "");
    // Grouping follows the positive pattern alone and is set again on every call, so code that
    // restores the flag separately has to do so afterwards.
    _hasThousandSeparators = _positiveFormat->utf8().find(',') != std::string::npos;
}

// None is kept as none, which differs from an empty pattern: negative values then use the positive
// pattern with "-" in front.
void BXNumberFormatter::setNegativeFormat(const BXString* format) { _negativeFormat = format ? str(format, "") : nullptr; }

void BXNumberFormatter::setZeroFormat(const BXString* format) { _zeroFormat = format ? str(format, "") : nullptr; }

Ref<BXString> BXNumberFormatter::format() const {
    std::string joined = _positiveFormat->utf8();
    if (_zeroFormat) joined += ";" + _zeroFormat->utf8();
    // The order is positive, zero if there is one, then negative, as setFormat() expects. A
    // missing negative pattern is written out in its derived form, so reading the result back
    // makes it explicit.
    joined += ";" + (_negativeFormat ? _negativeFormat->utf8() : "-" + _positiveFormat->utf8());
    return BXStr(joined);
}

void BXNumberFormatter::setFormat(const BXString* format) {
    std::string text = format ? format->utf8() : std::string();
    std::vector<std::string> parts;
    // Splitting keeps empty parts and gives at least one part even for empty text, so parts[0]
    // below exists.
    for (size_t start = 0;;) {
        size_t at = text.find(';', start);
        parts.push_back(text.substr(start, at == std::string::npos ? std::string::npos : at - start));
        if (at == std::string::npos) break;
        start = at + 1;
    }
    setPositiveFormat(BXStr(parts[0]));
    // Two parts mean positive and negative; with three or more the second is the zero pattern and
    // the last the negative one. "0.0;(0.0)" thus sets no zero pattern, while "0.0;none;(0.0)"
    // does. Parts left out reset their pattern to none.
    setZeroFormat(parts.size() >= 3 ? BXStr(parts[1]).get() : nullptr);
    setNegativeFormat(parts.size() >= 2 ? BXStr(parts.back()).get() : nullptr);
}

void BXNumberFormatter::setStringForNotANumber(const BXString* text) { _stringForNotANumber = str(text, "NaN"); }
void BXNumberFormatter::setStringForNull(const BXString* text) { _stringForNull = str(text, ""); }
void BXNumberFormatter::setThousandSeparator(const BXString* separator) { _thousandSeparator = str(separator, ""); }
void BXNumberFormatter::setDecimalSeparator(const BXString* separator) { _decimalSeparator = str(separator, "."); }

namespace {

// What a formatter needs while it writes or reads one value.
struct Settings {
    std::string thousandSeparator;
    std::string decimalSeparator;
    std::string currencySymbol;  // empty: '$' stays '$'
    bool grouping;
};

// Only the affixes pass through here, so a currency symbol cannot disturb the digits.
std::string localized(std::string affix, const Settings& s) {
    return s.currencySymbol.empty() ? affix : replaceAll(std::move(affix), "$", s.currencySymbol);
}

std::string formatWith(const Pattern& p, const BXDecimalNumber* magnitude, const Settings& s) {
    std::string out = localized(p.prefix, s);
    if (!p.hasPlaceholders) return out;
    std::string digits = magnitude->stringValue()->utf8();  // plain notation, already rounded
    size_t point = digits.find('.');
    std::string integer = digits.substr(0, point);
    // The loops below fit the digits to the pattern: with "0.00", 12.5 becomes 12.50. Trailing
    // zeros beyond the minimum are dropped, and missing integer digits are filled with zeros on
    // the left, at least one always being shown.
    std::string fraction = point == std::string::npos ? std::string() : digits.substr(point + 1);
    while (static_cast<int>(fraction.size()) < p.minimumFractionDigits) fraction += '0';
    while (static_cast<int>(fraction.size()) > p.minimumFractionDigits && fraction.back() == '0') fraction.pop_back();
    while (static_cast<int>(integer.size()) < std::max(1, p.minimumIntegerDigits)) integer.insert(integer.begin(), '0');
    if (s.grouping && !s.thousandSeparator.empty()) {
        std::string grouped;
        for (size_t i = 0; i < integer.size(); ++i) {
            // Counts the digits still to come: in 1234567 a separator goes in before index 1 (six
            // left) and index 4 (three left), giving 1,234,567. The test on i prevents a leading
            // separator.
            if (i > 0 && (integer.size() - i) % 3 == 0) grouped += s.thousandSeparator;
            grouped += integer[i];
        }
        integer = std::move(grouped);
    }
    out += integer;
    if (!fraction.empty()) out += s.decimalSeparator + fraction;
    return out + localized(p.suffix, s);
}

// Reads "[+|-]digits[separators][decimal separator digits]"; none for other text.
Ref<BXDecimalNumber> readBody(std::string_view body, const Settings& s) {
    body = trimmed(body);
    // Collects a form independent of the separators, with "." as the decimal point: "1,234.50"
    // becomes "1234.50" with the default separators.
    std::string canonical;
    if (!body.empty() && (body.front() == '-' || body.front() == '+')) {
        if (body.front() == '-') canonical += '-';
        body.remove_prefix(1);
    }
    bool seenPoint = false, seenDigit = false;
    while (!body.empty()) {
        // The decimal separator is tried first, so it wins if both separators are the same text.
        // Thousand separators are accepted only after a digit and before the point, but their
        // spacing is not checked: "1,2,34" reads as 1234.
        if (!s.decimalSeparator.empty() && body.starts_with(s.decimalSeparator) && !seenPoint) {
            seenPoint = true;
            canonical += '.';
            body.remove_prefix(s.decimalSeparator.size());
        } else if (!s.thousandSeparator.empty() && body.starts_with(s.thousandSeparator) && !seenPoint && seenDigit) {
            body.remove_prefix(s.thousandSeparator.size());
        } else if (body.front() >= '0' && body.front() <= '9') {
            seenDigit = true;
            canonical += body.front();
            body.remove_prefix(1);
        } else {
            return nullptr;
        }
    }
    // Rejects text such as "-" or ".", which passes the loop without any digit.
    if (!seenDigit) return nullptr;
    return BXDecimalNumber::decimalNumberWithString(canonical);
}

bool matchesAffixes(std::string_view text, const std::string& prefix, const std::string& suffix) {
    // The length test keeps prefix and suffix from overlapping, and keeps the caller's substring
    // length from wrapping below zero.
    return text.size() >= prefix.size() + suffix.size() && text.starts_with(prefix) && text.ends_with(suffix);
}

}  // namespace

Ref<BXString> BXNumberFormatter::stringForObjectValue(const BXObject* value) const {
    if (!value) return _stringForNull;
    auto number = BXCast<const BXNumber>(value);
    // A value that is not a number gives none, unlike a missing value, which gives the null text.
    if (!number) return nullptr;
    Ref<BXDecimalNumber> decimal = BXDecimalNumber::decimalNumberWithNumber(number);
    if (decimal->isNotANumber()) return _stringForNotANumber;

    // The currency symbol starts out empty and is filled in only when localizing is on and the
    // user defaults have one.
    Settings s{_thousandSeparator->utf8(), _decimalSeparator->utf8(), {}, _hasThousandSeparators};
    if (_localizesFormat)
        if (Ref<BXString> symbol = BXUserDefaults::standardUserDefaults()->stringForKey("BXCurrencySymbol")) s.currencySymbol = symbol->utf8();

    bool negative = decimal->isNegative();
    Pattern positive = parsePattern(_positiveFormat->view());
    Pattern negativePattern = _negativeFormat ? parsePattern(_negativeFormat->view()) : positive;
    if (!_negativeFormat) negativePattern.prefix = "-" + positive.prefix;
    const Pattern& pattern = negative ? negativePattern : positive;

    // Round the magnitude to the decimals the pattern shows (and the behaviour's scale).
    short scale = static_cast<short>(pattern.maximumFractionDigits);
    BXRoundingMode mode = BXRoundPlain;
    if (_roundingBehavior) {
        mode = _roundingBehavior->roundingMode();
        // The behaviour can only lower the number of decimals: with two in the pattern and a scale
        // of 1, 2.345 is rounded to one decimal.
        scale = std::min(scale, _roundingBehavior->scale());
    }
    // Rounding a magnitude: "down" and "up" keep their meaning for negative values.
    if (negative && (mode == BXRoundDown || mode == BXRoundUp)) mode = mode == BXRoundDown ? BXRoundUp : BXRoundDown;
    // The sign comes from the pattern, so only the magnitude is rounded. For -1.25 to one decimal,
    // BXRoundDown has to give -1.3, hence 1.25 is rounded up after the exchange above.
    Ref<BXDecimalNumber> magnitude = negative ? BXDecimalNumber::zero()->decimalNumberBySubtracting(decimal) : decimal;
    auto rounding = BXDecimalNumberHandler::decimalNumberHandlerWithRoundingMode(mode, scale, false, false, false, false);
    magnitude = magnitude->decimalNumberByRoundingAccordingToBehavior(rounding);

    // Tested after rounding: -0.001 with two decimals becomes zero and uses the zero or positive
    // pattern, so no "-0" appears.
    if (magnitude->isZero()) {
        if (!_zeroFormat) return make<BXString>(formatWith(positive, magnitude, s));
        return make<BXString>(formatWith(parsePattern(_zeroFormat->view()), magnitude, s));
    }
    return make<BXString>(formatWith(pattern, magnitude, s));
}

bool BXNumberFormatter::getObjectValue(Ref<BXObject>* value, const BXString* string, Ref<BXString>* errorDescription) const {
    std::string_view text = trimmed(string ? string->view() : std::string_view());
    auto answer = [&](Ref<BXObject> result) {
        // The caller may pass no place for the value and use the call only to check the text.
        if (value) *value = std::move(result);
        return true;
    };
    // Blank text is valid input and stands for no value, so it skips the range checks.
    if (text.empty()) return answer(nullptr);
    if (text == _stringForNotANumber->view()) return answer(BXDecimalNumber::notANumber());

    Settings s{_thousandSeparator->utf8(), _decimalSeparator->utf8(), {}, _hasThousandSeparators};
    if (_localizesFormat)
        if (Ref<BXString> symbol = BXUserDefaults::standardUserDefaults()->stringForKey("BXCurrencySymbol")) s.currencySymbol = symbol->utf8();

    Pattern positive = parsePattern(_positiveFormat->view());
    Pattern negative = _negativeFormat ? parsePattern(_negativeFormat->view()) : positive;
    if (!_negativeFormat) negative.prefix = "-" + positive.prefix;
    std::optional<Pattern> zero;
    if (_zeroFormat) zero = parsePattern(_zeroFormat->view());
    // A zero pattern that is a fixed text, such as "none", has no digits to read and is recognized
    // only by comparing the whole text.
    if (zero && !zero->hasPlaceholders && text == trimmed(localized(zero->prefix, s))) return answer(BXDecimalNumber::zero());

    // The negative pattern first: the positive one often has no affixes and matches anything.
    Ref<BXDecimalNumber> number;
    struct Candidate {
        const Pattern* pattern;
        bool negates;
    } candidates[] = {{&negative, true}, {&positive, false}, {zero ? &*zero : nullptr, false}};
    for (const Candidate& c : candidates) {
        // Skips the missing zero pattern and fixed texts, from which no number can be read.
        if (!c.pattern || !c.pattern->hasPlaceholders) continue;
        // The input was trimmed, so the affixes are trimmed too; otherwise a suffix like "% "
        // would not match. Blanks left between affix and digits are removed by readBody().
        std::string prefix(trimmed(localized(c.pattern->prefix, s))), suffix(trimmed(localized(c.pattern->suffix, s)));
        if (!matchesAffixes(text, prefix, suffix)) continue;
        number = readBody(text.substr(prefix.size(), text.size() - prefix.size() - suffix.size()), s);
        // Matching affixes alone do not settle the choice; if the rest is no number, the next
        // pattern is tried.
        if (!number) continue;
        // The sign was part of the stripped affix, so it is restored here: "(5)" with the pattern
        // "(0)" reads as 5 and becomes -5.
        if (c.negates) number = BXDecimalNumber::zero()->decimalNumberBySubtracting(number);
        break;
    }
    // Last try without any affixes, so that a plain "12" is accepted where the pattern is "$0.00".
    if (!number) number = readBody(text, s);
    if (!number) return fail(errorDescription, BXString::stringWithFormat("invalid number \"%s\"", text));
    // Compares the number with itself rounded to no decimals, so "2.0" passes as whole while "2.5"
    // does not.
    if (!_allowsFloats && number->decimalNumberByRoundingAccordingToBehavior(
                              BXDecimalNumberHandler::decimalNumberHandlerWithRoundingMode(BXRoundDown, 0, false, false, false, false))
                              ->compare(number) != BXOrderedSame)
        return fail(errorDescription, BXString::stringWithFormat("\"%s\" is not a whole number", text));
    // Both limits are inclusive: only a value strictly below the minimum or above the maximum is
    // refused.
    if (_minimum && number->compare(_minimum) == BXOrderedAscending)
        return fail(errorDescription, BXString::stringWithFormat("\"%s\" is less than the minimum %@", text, _minimum));
    if (_maximum && number->compare(_maximum) == BXOrderedDescending)
        return fail(errorDescription, BXString::stringWithFormat("\"%s\" is greater than the maximum %@", text, _maximum));
    return answer(number);
}

void BXNumberFormatter::encodeWithCoder(BXCoder* coder) const {
    // The order of this list is the archive's layout; initWithCoder() has to decode the same
    // fields in the same sequence. Unset patterns and limits are passed on as null so that their
    // places are kept.
    for (const BXObject* o : {static_cast<const BXObject*>(_positiveFormat.get()), static_cast<const BXObject*>(_negativeFormat.get()),
                              static_cast<const BXObject*>(_zeroFormat.get()), static_cast<const BXObject*>(_stringForNotANumber.get()),
                              static_cast<const BXObject*>(_stringForNull.get()), static_cast<const BXObject*>(_thousandSeparator.get()),
                              static_cast<const BXObject*>(_decimalSeparator.get()), static_cast<const BXObject*>(_roundingBehavior.get()),
                              static_cast<const BXObject*>(_minimum.get()), static_cast<const BXObject*>(_maximum.get())})
        coder->encodeObject(o);
    coder->encodeBool(_hasThousandSeparators);
    coder->encodeBool(_localizesFormat);
    coder->encodeBool(_allowsFloats);
}

Ref<BXObject> BXNumberFormatter::initWithCoder(BXCoder* coder) {
    setPositiveFormat(coder->decodeObjectOfClass<BXString>());
    setNegativeFormat(coder->decodeObjectOfClass<BXString>());
    setZeroFormat(coder->decodeObjectOfClass<BXString>());
    setStringForNotANumber(coder->decodeObjectOfClass<BXString>());
    setStringForNull(coder->decodeObjectOfClass<BXString>());
    setThousandSeparator(coder->decodeObjectOfClass<BXString>());
    setDecimalSeparator(coder->decodeObjectOfClass<BXString>());
    _roundingBehavior = coder->decodeObjectOfClass<BXDecimalNumberHandler>();
    _minimum = coder->decodeObjectOfClass<BXNumber>();
    _maximum = coder->decodeObjectOfClass<BXNumber>();
    // Must come after setPositiveFormat(), which derives this flag from the pattern and would
    // overwrite the archived value.
    _hasThousandSeparators = coder->decodeBool();
    _localizesFormat = coder->decodeBool();
    _allowsFloats = coder->decodeBool();
    return Ref<BXObject>(this);
}

Ref<BXAttributedString> BXNumberFormatter::attributedStringForObjectValue(const BXObject* value,
                                                                          BXDictionary* defaultAttributes) const {
    auto number = BXCast<const BXNumber>(value);
    Ref<BXDecimalNumber> decimal = number ? BXDecimalNumber::decimalNumberWithNumber(number) : nullptr;
    // A preset attributed string replaces formatting altogether, and the default attributes are
    // not applied to it. Without one, the value falls through to the plain text.
    if (!value && _attributedNil) return _attributedNil;
    if (decimal && decimal->isNotANumber() && _attributedNotANumber) return _attributedNotANumber;
    if (decimal && !decimal->isNotANumber() && decimal->isZero() && _attributedZero) return _attributedZero;
    Ref<BXString> text = stringForObjectValue(value);
    if (!text) return nullptr;
    // Zero counts as positive here; a missing value and not-a-number get only the default
    // attributes.
    BXDictionary* sign = !decimal || decimal->isNotANumber() ? nullptr : decimal->isNegative() ? _negativeAttributes.get() : _positiveAttributes.get();
    // The attributes are merged into a new dictionary, so the caller's stays unchanged. Those for
    // the sign are added last and win over defaults with the same key.
    auto attributes = make<BXMutableDictionary>();
    for (BXDictionary* some : {defaultAttributes, sign})
        if (some)
            for (const BXDictionary::Entry& entry : *some) attributes->setObject(entry.value, entry.key);
    return Ref<BXAttributedString>(make<BXAttributedString>()->initWithString(text, attributes));
}
