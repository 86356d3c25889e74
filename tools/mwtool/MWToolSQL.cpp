// MWToolSQL.cpp - `mwtool sql`: the SELECT statement of a fetch and its bindings.
#include "MWToolSupport.h"

#include "sql/MWSQLExpression.h"

#include <iostream>

// Builds the SELECT statement through the same helpers as the fetch command and prints it without
// opening a channel. The bindings follow under a heading, which is left out when the statement has
// none.
int MWToolSQL(const MWToolInvocation& invocation) {
    MWToolModel opened = MWToolOpenModel(invocation.arguments[0]);
    MWEntity* entity = MWToolEntityNamed(opened.model, invocation.arguments[1]);
    Ref<MWFetchSpecification> fetch = MWToolFetchSpecification(invocation, entity);
    Ref<MWSQLExpression> select = MWToolSelectExpression(fetch, entity, invocation.has("--lock"));
    std::cout << select->statement()->utf8() << "\n";
    std::string bindings = MWToolBindingsText(select);
    if (!bindings.empty()) std::cout << "bindings:\n" << bindings;
    return 0;
}
