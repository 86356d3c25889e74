// BXNumberFormatter.h - numbers to text by patterns such as "#,##0.00", and back.
//
// A pattern is a prefix, a run of placeholders and a suffix: "$#,##0.00", "(#,##0.00)",
// "0.###", "#,###.00 EUR". In the run, '0' is a digit always shown, '#' a digit shown when
// needed, ',' asks for thousand separators and '.' marks where the decimals begin; the number
// of '0' and '#' after it gives the fewest and most decimals shown. At least one integer digit
// is always shown (0.5 is "0.50" by "#,###.00", not ".50"). A pattern without placeholders is
// text shown as it stands.
//
// The formatter has a positive, a negative and an optional zero pattern; `format` joins them
// as "positive;zero;negative" (or "positive;negative"). Negative values are shown by the
// negative pattern with their magnitude (by "-" and the positive pattern when none is set);
// a value that rounds to zero counts as zero. Values are rounded to the shown decimals by the
// rounding behaviour's mode (plain when none is set) and its scale, when that is smaller.
// Output uses the thousand and decimal separators set (default "," and "."); patterns always
// write them as ',' and '.'. With localized formats, a '$' in a pattern shows the user default
// "BXCurrencySymbol" when it is set.
//
// Reading accepts the text of any of the patterns, or a bare number with an optional sign,
// thousand separators and the decimal separator, and answers an exact BXDecimalNumber. It
// fails for other text, for fractions when floats are not allowed, and for values outside the
// minimum and maximum.
#ifndef PLINTH_BXNUMBERFORMATTER_H
#define PLINTH_BXNUMBERFORMATTER_H

#include "plinth/BXArchiver.h"
#include "plinth/BXDecimalNumber.h"
#include "plinth/BXFormatter.h"
#include "plinth/PlinthExport.h"

class PLINTH_EXPORT BXNumberFormatter : public BXFormatter, public BXCoding {
    BX_CLASS(BXNumberFormatter, BXFormatter)

    // Positive "#,##0.##", negative "-#,##0.##".
    BXNumberFormatter();

    BXString* positiveFormat() const noexcept { return _positiveFormat.get(); }
    void setPositiveFormat(const BXString* format);
    // None: "-" and the positive format.
    BXString* negativeFormat() const noexcept { return _negativeFormat.get(); }
    void setNegativeFormat(const BXString* format);
    // None: zero is shown by the positive format.
    BXString* zeroFormat() const noexcept { return _zeroFormat.get(); }
    void setZeroFormat(const BXString* format);
    // "positive;zero;negative", or "positive;negative" without a zero format.
    Ref<BXString> format() const;
    // One, two or three patterns separated by ';': positive; positive and negative; positive,
    // zero and negative.
    void setFormat(const BXString* format);

    // Shown for not-a-number (default "NaN") and for none (default empty).
    BXString* stringForNotANumber() const noexcept { return _stringForNotANumber.get(); }
    void setStringForNotANumber(const BXString* text);
    BXString* stringForNull() const noexcept { return _stringForNull.get(); }
    void setStringForNull(const BXString* text);

    bool hasThousandSeparators() const noexcept { return _hasThousandSeparators; }
    void setHasThousandSeparators(bool flag) { _hasThousandSeparators = flag; }
    BXString* thousandSeparator() const noexcept { return _thousandSeparator.get(); }
    void setThousandSeparator(const BXString* separator);
    BXString* decimalSeparator() const noexcept { return _decimalSeparator.get(); }
    void setDecimalSeparator(const BXString* separator);
    bool localizesFormat() const noexcept { return _localizesFormat; }
    void setLocalizesFormat(bool flag) { _localizesFormat = flag; }
    bool allowsFloats() const noexcept { return _allowsFloats; }
    void setAllowsFloats(bool flag) { _allowsFloats = flag; }
    BXDecimalNumberHandler* roundingBehavior() const noexcept { return _roundingBehavior.get(); }
    void setRoundingBehavior(BXDecimalNumberHandler* behavior) { _roundingBehavior = behavior; }
    BXNumber* minimum() const noexcept { return _minimum.get(); }
    void setMinimum(BXNumber* minimum) { _minimum = minimum; }
    BXNumber* maximum() const noexcept { return _maximum.get(); }
    void setMaximum(BXNumber* maximum) { _maximum = maximum; }

    // Attributes added to the default ones for negative and for other numbers, and whole
    // attributed texts for zero, none and not-a-number (when set, they replace the text).
    BXDictionary* textAttributesForNegativeValues() const noexcept { return _negativeAttributes.get(); }
    void setTextAttributesForNegativeValues(BXDictionary* attributes) { _negativeAttributes = attributes; }
    BXDictionary* textAttributesForPositiveValues() const noexcept { return _positiveAttributes.get(); }
    void setTextAttributesForPositiveValues(BXDictionary* attributes) { _positiveAttributes = attributes; }
    BXAttributedString* attributedStringForZero() const noexcept { return _attributedZero.get(); }
    void setAttributedStringForZero(BXAttributedString* text) { _attributedZero = text; }
    BXAttributedString* attributedStringForNil() const noexcept { return _attributedNil.get(); }
    void setAttributedStringForNil(BXAttributedString* text) { _attributedNil = text; }
    BXAttributedString* attributedStringForNotANumber() const noexcept { return _attributedNotANumber.get(); }
    void setAttributedStringForNotANumber(BXAttributedString* text) { _attributedNotANumber = text; }

    // Numbers of any class; none for other values.
    Ref<BXString> stringForObjectValue(const BXObject* value) const override;
    Ref<BXAttributedString> attributedStringForObjectValue(const BXObject* value, BXDictionary* defaultAttributes) const override;
    bool getObjectValue(Ref<BXObject>* value, const BXString* string, Ref<BXString>* errorDescription) const override;

    void encodeWithCoder(BXCoder* coder) const override;
    Ref<BXObject> initWithCoder(BXCoder* coder) override;

private:
    Ref<BXString> _positiveFormat;
    Ref<BXString> _negativeFormat;
    Ref<BXString> _zeroFormat;
    Ref<BXString> _stringForNotANumber;
    Ref<BXString> _stringForNull;
    Ref<BXString> _thousandSeparator;
    Ref<BXString> _decimalSeparator;
    Ref<BXDecimalNumberHandler> _roundingBehavior;
    Ref<BXNumber> _minimum;
    Ref<BXNumber> _maximum;
    // Not archived: they belong to a user interface, which sets them again.
    Ref<BXDictionary> _negativeAttributes;
    Ref<BXDictionary> _positiveAttributes;
    Ref<BXAttributedString> _attributedZero;
    Ref<BXAttributedString> _attributedNil;
    Ref<BXAttributedString> _attributedNotANumber;
    bool _hasThousandSeparators = true;
    bool _localizesFormat = false;
    bool _allowsFloats = true;
};

#endif
