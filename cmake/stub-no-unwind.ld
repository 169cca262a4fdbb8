/* Nothing in the stub unwinds: the unwind tables that the prebuilt C runtime
   and zlib carry are dropped with the rest of what nothing reads. */
SECTIONS
{
  /DISCARD/ : { *(.eh_frame) }
}
INSERT BEFORE .text;
