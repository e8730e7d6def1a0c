// The file: URIs that name documents, and the host paths the runs use for
// them. A URI names a file on this machine when its authority is empty or
// "localhost"; on a host with shares another authority is the share's
// machine ("file://server/share/x" is "//server/share/x"); any other URI of
// the file scheme is refused, with the reason, and never read as a guess.
#pragma once

#include <string>
#include <string_view>

// What a URI names for the server.
struct uri_path {
  std::string path;     // the host path in its normal spelling; "" when the URI names none
  std::string refusal;  // why a file: URI names no file the server can read; "" otherwise
};

// How a client writes the local machine and the drive of a Windows path in
// its URIs ("file:///c%3A/x" against "file://localhost/C:/x"), so that the
// URIs the server makes read as the client's own.
struct uri_spelling {
  bool lower_case_drive = false;
  bool escaped_colon = false;
  bool localhost = false;  // "file://localhost/..." rather than "file:///..."
};

// Returns the path a URI names. A URI of another scheme ("untitled:") names
// none and is no fault: both fields are empty.
uri_path path_from_uri(std::string_view uri);

// Returns the file: URI of a host path (absolute, normal spelling), its
// bytes percent-encoded but for letters, digits, "-._~" and '/', the
// machine and the drive written as spelling says.
std::string uri_from_path(std::string_view path, uri_spelling spelling = {});

// Returns how uri writes the local machine and its drive; the default for
// what it does not write (a URI without a drive).
uri_spelling spelling_of(std::string_view uri);
