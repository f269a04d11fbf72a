#pragma once
// The stand-in server's lock mode as the engine's tests use it, for the stand-in itself and for
// the fake transport's server (client/testing/fake_transport.h).

#include <string>

#include "testserver/stand_in_server.h"

namespace conctest {

// Sessions s1 to s3 and locks a and b: "sN take X" takes lock X (waiting while another connection
// holds it) and answers "sN has X"; "sN commit" releases every lock of its connection and answers
// "sN committed". Script is any script with the stand-in's lock_takes, lock_releases and replies.
template <typename Script>
Script with_lock_mode(Script script) {
  for (const char* session : {"s1", "s2", "s3"}) {
    for (const char* lock : {"a", "b"}) {
      std::string take = std::string(session) + " take " + lock;
      script.lock_takes[take] = lock;
      script.replies[take] = std::string(session) + " has " + lock + "\n";
    }
    std::string commit = std::string(session) + " commit";
    script.lock_releases.insert(commit);
    script.replies[commit] = std::string(session) + " committed\n";
  }
  return script;
}

inline testserver::ServerScript lock_script() { return with_lock_mode(testserver::ServerScript{}); }

}  // namespace conctest
