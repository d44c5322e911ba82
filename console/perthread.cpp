// The scratch of each thread, released by the threads library as the thread
// ends. Setting a key's value never ends the process: at worst (past the
// first keys) it finds no memory and says so.
#include "console/perthread.h"

#include <new>
#include <pthread.h>

namespace console {

namespace {

// The key's value on each thread: its scratch, the last kept first.
void release(void *last) {
  for (auto *s = static_cast<threadscratch *>(last); s != nullptr;) {
    threadscratch *next = s->next;
    delete s;
    s = next;
  }
}

pthread_key_t makekey() {
  pthread_key_t key;
  if (pthread_key_create(&key, release) != 0) throw std::bad_alloc();
  return key;
}

} // namespace

void keepforthread(threadscratch *s) {
  // A key that cannot be made is tried again at the next call.
  static const pthread_key_t key = makekey();
  s->next = static_cast<threadscratch *>(pthread_getspecific(key));
  if (pthread_setspecific(key, s) != 0) throw std::bad_alloc();
}

} // namespace console
