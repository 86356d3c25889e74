// MWToolConvert.cpp - `mwtool convert`: read a model and write it in either form.
#include "MWToolSupport.h"

#include <iostream>

int MWToolConvert(const MWToolInvocation& invocation) {
    MWToolModel opened = MWToolOpenModel(invocation.arguments[0]);
    const std::string& out = invocation.arguments[1];
    try {
        opened.model->writeToFile(BXStr(out));
    } catch (const BXException& exception) {
        throw MWToolUserError("cannot write model " + out + ": " + MWToolOneLine(exception.reason()->utf8()));
    }
    std::cout << "wrote " << opened.model->path()->utf8() << "\n";
    return 0;
}
