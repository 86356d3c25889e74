// Plinth.h - the base library: objects, values, collections, exceptions and services.
#ifndef PLINTH_PLINTH_H
#define PLINTH_PLINTH_H

#include "plinth/BXArchiver.h"
#include "plinth/BXArray.h"
#include "plinth/BXBundle.h"
#include "plinth/BXCalendarDate.h"
#include "plinth/BXCharacterSet.h"
#include "plinth/BXConstant.h"
#include "plinth/BXData.h"
#include "plinth/BXDate.h"
#include "plinth/BXDateFormatter.h"
#include "plinth/BXDecimalNumber.h"
#include "plinth/BXDeferredReleasePool.h"
#include "plinth/BXDictionary.h"
#include "plinth/BXException.h"
#include "plinth/BXFileManager.h"
#include "plinth/BXFormat.h"
#include "plinth/BXFormatter.h"
#include "plinth/BXHashTable.h"
#include "plinth/BXLog.h"
#include "plinth/BXMapTable.h"
#include "plinth/BXMethod.h"
#include "plinth/BXNotification.h"
#include "plinth/BXNotificationCenter.h"
#include "plinth/BXNumber.h"
#include "plinth/BXNumberFormatter.h"
#include "plinth/BXObject.h"
#include "plinth/BXPathUtilities.h"
#include "plinth/BXProcessInfo.h"
#include "plinth/BXPropertyList.h"
#include "plinth/BXPropertyListWriter.h"
#include "plinth/BXScanner.h"
#include "plinth/BXSet.h"
#include "plinth/BXString.h"
#include "plinth/BXTimeZone.h"
#include "plinth/BXUserDefaults.h"
#include "plinth/BXWeak.h"
#include "plinth/PlinthExport.h"

// Gathers the library's public headers behind one include and declares the function that registers
// its classes and the operations called by name. The library runs this function itself from a
// load-time constructor, and a static flag makes a later call return at once, so an extra call
// registers nothing twice. C linkage gives it an unmangled symbol name, by which it can be looked
// up.
extern "C" PLINTH_EXPORT void PlinthInitialize();

#endif
