// MWControlExport.h - what the control layer exports.
//
// Built with hidden visibility like every library (see plinth/PlinthExport.h): a public class is
// declared `class MWCONTROL_EXPORT MWThing : public BXObject`, a public free function
// `MWCONTROL_EXPORT Ref<BXObject> thing(...)`.
#ifndef CONTROL_MWCONTROLEXPORT_H
#define CONTROL_MWCONTROLEXPORT_H

#define MWCONTROL_EXPORT __attribute__((visibility("default")))

#endif
