// TrestleExport.h - what the Trestle library exports (see plinth/PlinthExport.h).
#ifndef TRESTLE_TRESTLEEXPORT_H
#define TRESTLE_TRESTLEEXPORT_H

#define TRESTLE_EXPORT __attribute__((visibility("default")))

#endif
