// The entries the program never calls: present, logged, "not supported".

#include "StandIn.h"

#define VARNOK_EU_CALLED(name)
#define VARNOK_EU_OTHER(name) \
    STANDIN_EXPORT standin::Code name() { return standin::Unsupported(#name); }
#include <varnok/eusign/Exports.def>
#undef VARNOK_EU_CALLED
#undef VARNOK_EU_OTHER
