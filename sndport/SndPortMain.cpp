// Load and unload of libsndport.so: the library lists its devices when a
// process loads it and closes every device left open when it is unloaded.
#include "sndport/core/SndPort.h"

__attribute__((constructor)) static void sndportProcessAttach()
{
    kls::sndport::Attach();
}

__attribute__((destructor)) static void sndportProcessDetach()
{
    kls::sndport::Detach();
}
