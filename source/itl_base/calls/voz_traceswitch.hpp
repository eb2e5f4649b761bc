// voz_traceswitch.hpp -- whether the engine's call traces are switched on.
//
// The binary call trace is on while a marker file "GTRbtrc" exists in the
// current directory, the text trace while "GTRtrc" does. Callers ask once
// when a call starts (the calls of a creation cycle once per cycle,
// vozBTraceKept); the answer is a character so that it can be stored in the
// engine's work records as it is.
#ifndef VOZ_TRACESWITCH_HPP
#define VOZ_TRACESWITCH_HPP

// 'Y' when "GTRbtrc" exists in the current directory, else 'N'.
char vozBTraceExists();
// 'Y' when "GTRtrc" exists in the current directory, else 'N'.
char vozTraceExists();

// The binary trace switch as the calls of one creation cycle see it: the
// marker is looked for at the first ask and again only when the trace
// settings changed since (the trace facility switched on or off, as the
// index library's itlTraceEnable and itlTraceDisable do), so that the
// document calls cost no system call each. A marker made or removed in the
// middle of a cycle counts from the next cycle on, or from the next change
// of the trace settings.
struct VOZBTRACEKEPT {
    char answer = 0;                 // 'Y' or 'N'; 0 before the first ask
    const void* facility = nullptr;  // the trace instance when asked
};
// The kept answer ('Y' or 'N'), asking the marker first when there is none
// or the trace settings changed.
char vozBTraceKept(VOZBTRACEKEPT* kept);

#endif  // VOZ_TRACESWITCH_HPP
