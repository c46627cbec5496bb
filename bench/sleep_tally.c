/* Preloaded into a loader by the benchmark: adds up every sleep the program
 * asks for, and the time those sleeps really took, and writes both totals in
 * microseconds to $SLEEP_TALLY_FILE at exit. The loaders sleep only where
 * their pacing prescribes, so the first total is the prescribed sleep time of
 * the run's actual path. It also counts the files renamed, which is how the
 * loaders publish a progress record. */
#define _GNU_SOURCE
#include <dlfcn.h>
#include <stdio.h>
#include <stdlib.h>
#include <string.h>
#include <time.h>

static long long requested_ns;
static long long slept_ns;
static long long renames;

static long long now_ns(void) {
  struct timespec t;
  clock_gettime(CLOCK_MONOTONIC, &t);
  return (long long)t.tv_sec * 1000000000LL + t.tv_nsec;
}

/* dlsym hands back an object pointer; copy it into the function pointer. */
static void bind(const char* name, void* function_pointer, size_t size) {
  void* symbol = dlsym(RTLD_NEXT, name);
  memcpy(function_pointer, &symbol, size);
}

static void add(const struct timespec* t) {
  if (t != NULL) requested_ns += (long long)t->tv_sec * 1000000000LL + t->tv_nsec;
}

int nanosleep(const struct timespec* request, struct timespec* remaining) {
  static int (*real)(const struct timespec*, struct timespec*);
  if (real == NULL) bind("nanosleep", &real, sizeof real);
  add(request);
  const long long start = now_ns();
  const int result = real(request, remaining);
  slept_ns += now_ns() - start;
  return result;
}

int clock_nanosleep(clockid_t clock, int flags, const struct timespec* request, struct timespec* remaining) {
  static int (*real)(clockid_t, int, const struct timespec*, struct timespec*);
  if (real == NULL) bind("clock_nanosleep", &real, sizeof real);
  if (flags != 0) return real(clock, flags, request, remaining);
  add(request);
  const long long start = now_ns();
  const int result = real(clock, flags, request, remaining);
  slept_ns += now_ns() - start;
  return result;
}

int rename(const char* from, const char* to) {
  static int (*real)(const char*, const char*);
  if (real == NULL) bind("rename", &real, sizeof real);
  ++renames;
  return real(from, to);
}

__attribute__((destructor)) static void report(void) {
  const char* file = getenv("SLEEP_TALLY_FILE");
  /* Processes that never slept (the measuring parent) leave the file alone. */
  if (file == NULL || requested_ns == 0) return;
  FILE* out = fopen(file, "w");
  if (out == NULL) return;
  fprintf(out, "%lld %lld %lld\n", requested_ns / 1000, slept_ns / 1000, renames);
  fclose(out);
}
