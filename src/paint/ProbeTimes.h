/*
 * Times a scope or a stretch of code on the steady clock and prints milliseconds to stderr,
 * reading the PROBE environment variable at each print, so without it only clock reads remain.
 */
#pragma once
#include <chrono>
#include <cstdio>
#include <cstdlib>
inline double ProbeNow() { return std::chrono::duration<double, std::milli>(std::chrono::steady_clock::now().time_since_epoch()).count(); }
struct ProbeMark { const char* name; double t0; ProbeMark(const char* n): name(n), t0(ProbeNow()) {} ~ProbeMark() { if (std::getenv("PROBE")) std::fprintf(stderr, "  %-28s %8.3f ms\n", name, ProbeNow() - t0); } };
#define PROBE(n) ProbeMark probe_##n(#n)
#define PROBE_LAP(var, n) do { if (std::getenv("PROBE")) std::fprintf(stderr, "  %-28s %8.3f ms\n", n, ProbeNow() - var); var = ProbeNow(); } while (0)
