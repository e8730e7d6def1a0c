// The kinds of message a run gives, one for each thing that can go wrong
// or look wrong. zpp prints only the text; a message taker gets the kind
// too, so a reader of the messages (the language server) can tell them
// apart without reading their words.
#pragma once

enum class message_kind {
  // Errors of a directive, each ending the run.
  define_syntax,          // "error parsing define": the name or value is cut by the end of the file
  define_name_too_long,   // "define name too long"
  define_value_too_long,  // "define value too long"
  invalid_include,        // "invalid include": no quote after the keyword
  include_not_found,      // "cannot open NAME" for an $include
  too_many_defines,       // "too many defines, limit is N"
  // Errors of the run's files.
  source_not_found,        // "cannot open NAME" for a source
  source_refused,          // "will not overwrite NAME"
  output_not_created,      // "cannot creat NAME"
  output_write_failed,     // "cannot write NAME"
  read_failed,             // "cannot read NAME"
  store_failed,            // "cannot creat temp file", "temp file read error", "temp file write error"
  too_many_include_paths,  // "Too many include paths, limit is N"
  // Warnings (ZPP_DIAGNOSTICS=warnings).
  redefinition,            // "NAME is already defined as ...: this definition ... is ignored"
  text_after_value,        // "text after the value of a $define is written to the output"
  not_a_directive,         // "$WORD is no directive: ..."
  open_double_quoted,      // "double-quoted literal still open at the end of the file: ..."
  open_single_quoted,      // "single-quoted literal still open at the end of the file: ..."
  open_comment,            // "comment still open at the end of the file: ..."
};
