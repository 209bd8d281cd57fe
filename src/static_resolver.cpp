// Linked into the static Tavrix.exe only. libfcgi's socket layer can open a
// listening socket on "host:port" and resolves the host with gethostbyname;
// glibc's resolver, linked statically, would still load the shared NSS
// libraries of the glibc it was built with at run time, which a program
// copied alone onto a server cannot promise. The board never opens a socket
// of its own (the web server hands a FastCGI worker its listening socket),
// so it resolves nothing: this definition takes the place of glibc's and
// refuses every lookup, and the binary depends on no shared library at all.
#include <netdb.h>

extern "C" struct hostent* gethostbyname(const char* /*name*/) {
  h_errno = NO_RECOVERY;
  return nullptr;
}
