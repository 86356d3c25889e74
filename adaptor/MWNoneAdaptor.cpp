// MWNoneAdaptor.cpp - the placeholder adaptor: abstract operations answer their empty values.
#include "adaptor/MWNoneAdaptor.h"

BX_DEFINE_CLASS(MWNoneAdaptor, MWAdaptor)

void MWNoneAdaptor::_requestConcreteImplementationForSelector(std::string_view) const {}
