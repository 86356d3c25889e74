// ScriptedAdaptor.cpp - the run-time classes of the scripted adaptor, context and channel.
#include "ScriptedAdaptor.h"

BX_DEFINE_CLASS(ScriptedAdaptor, MWAdaptor)
BX_DEFINE_CLASS(ScriptedContext, MWAdaptorContext)
BX_DEFINE_CLASS(ScriptedChannel, MWAdaptorChannel)
