// How a module of this project exports a symbol to the host, the one place
// that knows the operating system's way: on Windows a DLL exports what is
// marked dllexport (and nothing else then); elsewhere the symbols are hidden
// by default and the marked ones made visible.
#pragma once

#if defined(_WIN32)
#define QOR_EXPORT extern "C" __declspec(dllexport)
#else
#define QOR_EXPORT extern "C" __attribute__((visibility("default")))
#endif
