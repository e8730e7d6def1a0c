// The sixteen-byte or the AVX2 path of a marker or translator, chosen for
// one scope.
#pragma once

// Makes choose(wide) for the scope, then choose(true) again, which is the
// choice of a run (AVX2 when the processor has it), also after a failed
// assertion. choose is choose_wide_code_marker or choose_wide_line_ends.
template <bool (*choose)(bool)>
class scoped_path_choice {
 public:
  explicit scoped_path_choice(bool wide) : wide_in_use_(choose(wide)) {}
  ~scoped_path_choice() { choose(true); }
  scoped_path_choice(const scoped_path_choice&) = delete;
  scoped_path_choice& operator=(const scoped_path_choice&) = delete;

  // Whether the AVX2 path is the one in use.
  bool wide_in_use() const { return wide_in_use_; }

 private:
  bool wide_in_use_;
};
