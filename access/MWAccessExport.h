// MWAccessExport.h - what the access layer exports.
//
// Built with hidden visibility like every library (see plinth/PlinthExport.h): a public class is
// declared `class MWACCESS_EXPORT MWThing : public BXObject`, a public free function
// `MWACCESS_EXPORT Ref<BXString> thing(...)`.
#ifndef ACCESS_MWACCESSEXPORT_H
#define ACCESS_MWACCESSEXPORT_H

#define MWACCESS_EXPORT __attribute__((visibility("default")))

#endif
