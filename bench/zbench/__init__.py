"""Pieces of the zpp benchmark harness; bench/run and bench/syscalls drive them."""
