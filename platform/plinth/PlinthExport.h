// PlinthExport.h - what the Plinth library exports.
//
// The libraries are built with hidden visibility: a library's dynamic symbol table holds only
// what is marked with its export macro. A public class is declared
// `class PLINTH_EXPORT BXThing : public BXObject`, which exports its out-of-line members, its
// vtable and its type information (a dynamic_cast or a catch in another library needs that);
// a public free function or constant is declared `PLINTH_EXPORT Ref<BXString> BXThing(...)`.
#ifndef PLINTH_PLINTHEXPORT_H
#define PLINTH_PLINTHEXPORT_H

#define PLINTH_EXPORT __attribute__((visibility("default")))

#endif
