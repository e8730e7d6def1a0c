// Definitions of the run state. The driver fills the include table and the
// names, the scanner keeps cut tokens and directive keywords in
// token_buffer, the macro store owns the index; all of it lives for the
// whole run.
#include "preprocessor/run_state.h"

#include "platform/interrupt.h"
#include "preprocessor/line_markers.h"
#include "preprocessor/macro_store.h"
#include "preprocessor/source_place.h"

std::array<const char*, include_path_limit + 1> include_paths{};
std::int16_t include_count = 0;
char temp_name[path_size];
char output_name[name_size];
bool output_created = false;
bool store_created = false;
dos_stream* output_stream = nullptr;
int store_handle = -1;

unsigned char token_buffer[staging_size];
int token_length = 0;

std::array<std::int16_t, index_slots> macro_index{};
std::int16_t next_record = 1;

void reset_run_state() {
  include_paths.fill(nullptr);
  include_count = 0;
  temp_name[0] = '\0';
  output_name[0] = '\0';
  output_created = store_created = false;
  output_stream = nullptr;
  store_handle = -1;
  token_length = 0;
  clear_macro_index();  // macro_index, next_record, the name tables, the records waiting
  forget_store_file();
  forget_line_markers();
  forget_warnings_given();
  current_place = nullptr;
  // The run's files named to the interrupt cleanup are none of the next run's.
  for (int slot = 0; slot < interrupt_cleanup_slots; ++slot) set_interrupt_cleanup_path(slot, nullptr);
}
