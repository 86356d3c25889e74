// MWAdaptorRegistration.h - registration of the adaptor layer's classes and by-name operations.
#ifndef ADAPTOR_INTERNAL_MWADAPTORREGISTRATION_H
#define ADAPTOR_INTERNAL_MWADAPTORREGISTRATION_H

#ifndef MW_INSIDE_MWACCESS
#error "adaptor/internal/MWAdaptorRegistration.h is internal to MWAccess"
#endif

namespace internal {

// Called once by the access layer's registration function.
void MWRegisterAdaptorLayer();

}  // namespace internal

#endif
