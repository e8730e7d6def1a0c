/* The copy floor of the benchmark: what a plain program pays to do zpp's
   file work and nothing else. For each file named, it reads the file in
   blocks of 64 KiB and writes each block at once, every LF as CR LF, to the
   name with its last character replaced by 'p', then closes both. No
   scanning, no store file, no checks beyond those of the calls themselves.
   Exit status 1 when any file failed. */
#include <fcntl.h>
#include <stdio.h>
#include <string.h>
#include <unistd.h>

enum { block_size = 64 * 1024 };

static char in[block_size];
static char out[2 * block_size];

static int write_all(int fd, const char *bytes, size_t size) {
  while (size > 0) {
    ssize_t put = write(fd, bytes, size);
    if (put <= 0) return -1;
    bytes += put;
    size -= (size_t)put;
  }
  return 0;
}

/* Copies one block to out with LF as CR LF; returns the bytes put. */
static size_t as_text(const char *from, size_t size) {
  const char *end = from + size;
  char *to = out;
  while (from < end) {
    const char *line_feed = memchr(from, '\n', (size_t)(end - from));
    size_t run = (size_t)((line_feed != NULL ? line_feed : end) - from);
    memcpy(to, from, run);
    to += run;
    from += run;
    if (line_feed != NULL) {
      *to++ = '\r';
      *to++ = '\n';
      ++from;
    }
  }
  return (size_t)(to - out);
}

static int copy_file(const char *source) {
  char target[4096];
  size_t length = strlen(source);
  if (length == 0 || length >= sizeof target) return -1;
  memcpy(target, source, length + 1);
  target[length - 1] = 'p';
  int from = open(source, O_RDONLY);
  if (from < 0) return -1;
  int to = open(target, O_WRONLY | O_CREAT | O_TRUNC, 0666);
  if (to < 0) {
    close(from);
    return -1;
  }
  int result = 0;
  for (;;) {
    ssize_t got = read(from, in, sizeof in);
    if (got == 0) break;
    if (got < 0 || write_all(to, out, as_text(in, (size_t)got)) < 0) {
      result = -1;
      break;
    }
  }
  close(from);
  if (close(to) < 0) result = -1;
  return result;
}

int main(int argc, char **argv) {
  int status = 0;
  for (int i = 1; i < argc; ++i) {
    if (copy_file(argv[i]) < 0) {
      fprintf(stderr, "copy_floor: %s failed\n", argv[i]);
      status = 1;
    }
  }
  return status;
}
