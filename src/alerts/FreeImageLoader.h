#pragma once

// The picture decoder library is linked normally; binding it means
// initialising it once and raising the flag that tells the decoding whether it
// may be used. Releasing it clears the flag, which is also how a test takes
// the decoder away.

// Binds the decoder at program start, before any window exists. True when
// decoding is available afterwards.
bool LoadFreeImageLibrary();
// Releases the decoder at program end; decoding is unavailable afterwards.
void UnloadFreeImageLibrary();
// Whether pictures can be decoded now.
bool FreeImageAvailable();
