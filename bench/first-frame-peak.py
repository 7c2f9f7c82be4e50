# For bench/run.sh, run by gdb: starts the program, stops it as its first
# QBackingStore::flush returns (its first frame has gone to the X server) and
# writes its peak memory then (VmHWM, KiB) to the file named by PEAK_FILE.
import os

import gdb

gdb.execute("set disable-randomization off")  # laid out in memory as when run alone
gdb.execute("set debuginfod enabled off")
gdb.execute("set startup-with-shell off")
gdb.Breakpoint("QBackingStore::flush")
gdb.execute("run")
gdb.execute("finish")
with open(f"/proc/{gdb.selected_inferior().pid}/status") as status:
    peak = next(line.split()[1] for line in status if line.startswith("VmHWM:"))
with open(os.environ["PEAK_FILE"], "w") as out:
    out.write(peak + "\n")
gdb.execute("kill")
