# Make rules for zpp. Include this file from a makefile that lists its
# outputs, for example:
#
#   ZPP_FLAGS = -Iconfig -Ilib
#   OUTPUTS = src/main.p src/report.p
#   all: $(OUTPUTS)
#   include zpp.mk
#
# zpp writes each output beside its source, named like it with the last
# character replaced by 'p', which is exactly what a pattern rule expects.
# Includes are searched from the directory make runs in, then the -I
# directories. With ZPP_DEPFILE set, zpp writes a rule naming the output,
# its source and every file it included into <output>.d; those files are
# read back below, so changing an included file rebuilds the outputs that
# use it. After removing an included file, run make clean-zpp once, since
# the old dependency files still name it. Run make -j to process many
# files at once.

ZPP ?= zpp
ZPP_FLAGS ?=

%.p: %.c
	ZPP_DEPFILE=$@.d $(ZPP) $(ZPP_FLAGS) $<

# Add pattern rules of the same form for other source suffixes, e.g.
# %.p: %.h, as needed.

clean-zpp:
	rm -f $(OUTPUTS) $(OUTPUTS:=.d)
.PHONY: clean-zpp

-include $(OUTPUTS:=.d)
