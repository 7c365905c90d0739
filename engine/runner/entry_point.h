#pragma once
// The program's entry point, for the one file that defines main(). On Android SDL's Java
// activity loads libmain.so and calls SDL_main() from it, so main is renamed SDL_main there
// and exported with C linkage, as SDL_main.h does for Android; elsewhere main stays main (on
// Linux SDL needs no entry point of its own). The game includes this instead of SDL's header,
// whose include folders are the engine's alone.
#if defined(__ANDROID__)
#define main SDL_main
extern "C" __attribute__((visibility("default"))) int SDL_main(int argc, char* argv[]);
#endif
