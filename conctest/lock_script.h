#pragma once
// The stand-in server's lock mode as the waiting-run tests use it. Test-only.

#include <string>

#include "testserver/stand_in_server.h"

// Sessions s1 to s3 and locks a and b: "sN take X" takes lock X (waiting while another connection
// holds it) and answers "sN has X"; "sN commit" releases every lock of its connection and answers
// "sN committed".
inline testserver::ServerScript lock_script() {
  testserver::ServerScript script;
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
