// MWToolRows.cpp - printing fetched rows as a table or as property lists.
#include "MWToolRows.h"
#include "MWToolSupport.h"

#include "control/MWNull.h"
#include "plinth/BXData.h"
#include "plinth/BXPropertyListWriter.h"

#include <ostream>

// Membership comes from attributesToFetch and order from attributes: with attributes a, b, c and
// fetched names c, a and a hidden key, the result is a, c.
Ref<BXArray> MWToolColumnNames(MWEntity* entity) {
    auto fetched = make<BXMutableArray>();
    for (MWAttribute* attribute : BXEach<MWAttribute>(entity->attributesToFetch())) fetched->addObject(attribute->name());
    auto names = make<BXMutableArray>();
    for (MWAttribute* attribute : BXEach<MWAttribute>(entity->attributes()))
        if (fetched->containsObject(attribute->name())) names->addObject(attribute->name());
    return names;
}

// Works in two passes, because a column's width is known only after its last row is converted. The
// text of all cells is therefore held in memory until printing starts.
void MWToolPrintTable(std::ostream& out, BXArray* rows, BXArray* columns) {
    std::vector<std::vector<std::string>> cells;
    std::vector<size_t> widths;
    for (BXString* column : BXEach<BXString>(columns)) widths.push_back(column->utf8().size());
    for (BXDictionary* row : BXEach<BXDictionary>(rows)) {
        std::vector<std::string>& line = cells.emplace_back();
        for (BXString* column : BXEach<BXString>(columns)) {
            line.push_back(MWToolValueText(row->objectForKey(column)));
            // The cell was just pushed, so line.size() - 1 is the index of its column.
            widths[line.size() - 1] = std::max(widths[line.size() - 1], BXStr(line.back())->length());
        }
    }
    auto print = [&](const std::vector<std::string>& line) {
        std::string text;
        for (size_t i = 0; i < line.size(); ++i) {
            if (i) text += "  ";
            text += line[i];
            // The last column is not padded, which avoids trailing spaces. A column "id" holding 7
            // and 1200 is 4 wide, so "7" gets 3 spaces of padding and then the 2 that separate
            // columns.
            if (i + 1 < line.size()) text.append(widths[i] - BXStr(line[i])->length(), ' ');
        }
        out << text << "\n";
    };
    std::vector<std::string> header;
    std::vector<std::string> rule;
    for (BXString* column : BXEach<BXString>(columns)) {
        header.push_back(column->utf8());
        // rule.size() is read before the push, so it is the index of the current column.
        rule.push_back(std::string(widths[rule.size()], '-'));
    }
    print(header);
    print(rule);
    for (const auto& line : cells) print(line);
}

void MWToolPrintPropertyLists(std::ostream& out, BXArray* rows, BXArray* columns) {
    for (BXDictionary* row : BXEach<BXDictionary>(rows)) {
        auto plist = make<BXMutableDictionary>();
        for (BXString* column : BXEach<BXString>(columns)) {
            // A property list has no NULL: the key is left out, so that it differs from the text "NULL".
            BXObject* value = row->objectForKey(column);
            if (!value || value == MWNull::null()) continue;
            // Binary data stays a data object and is written in the property list's own data form.
            // Other values, numbers and dates included, become strings.
            if (BXCast<BXData>(value)) plist->setObject(value, column);
            else plist->setObject(BXStr(MWToolValueText(value)), column);
        }
        // Printed for each row, even one whose columns are all NULL, so the number of lists
        // matches the number of rows.
        out << BXPropertyListText(plist) << "\n";
    }
}
