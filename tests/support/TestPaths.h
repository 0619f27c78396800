#pragma once
// Folders and programs of this source and build tree, and the addresses of
// the test servers. The build writes their values into a source of its own
// (build/tests/TestPaths.cpp) instead of compiling them into every test file:
// the paths differ from clone to clone, and a file that holds them could
// never come from the compiler cache of another clone.

namespace klstest::paths {

extern const char *const BinDir;         // build/bin: the programs, texts and plug-ins
extern const char *const TestDataDir;    // tests/data: the fixtures
extern const char *const ArtifactsDir;   // build/test-artifacts: renderings to look at
extern const char *const FixturesDir;    // tests/fixtures: the servers' scripts
extern const char *const PulseServer;    // the test PulseAudio server's address
extern const char *const JackServer;     // the test JACK server's name
extern const char *const DspPluginDir;   // the test DSP plug-ins, ending in "/"
extern const char *const CodecPluginDir; // the test codec plug-ins, ending in "/"
extern const char *const VstPluginDir;   // the test VST plug-ins, ending in "/"
extern const char *const RiaaPluginDir;  // the suite's own DSP plug-ins, ending in "/"
extern const char *const RiaaPlugin;     // the RIAA plug-in in that folder
extern const char *const StreamReader;   // the HTTP stream reader program
extern const char *const IpcTestPeer;    // the inter-process tests' peer program
extern const char *const SaveKillPeer;   // a save that stops half way, to be killed
extern const char *const KtpSavePeer;    // a session save on its own, to be killed at a chosen call
extern const char *const SndPortLibrary; // the sound-device library
extern const char *const StubNoCapInfo;  // sound-device library stand-ins without
extern const char *const StubNoCaps;     //   sndportGetCapDeviceInfo, or sndportGetCaps
extern const char *const SgShimLibrary;  // simulated writers as SCSI CD devices, to preload

} // namespace klstest::paths
