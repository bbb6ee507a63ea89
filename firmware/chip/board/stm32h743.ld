/* Memory layout of every program on the STM32H743:
 *   flash bank 1  0x08000000  vector table, code, read-only data, .data image
 *   flash bank 2  0x08100000  .picture, then .const_tables (fonts, bitmaps)
 *   AXI SRAM      0x24000000  .data (+ .tdata), .tbss + .bss, then a 1024-byte stack
 * There is no heap: nothing defines __heap_start/__heap_end, so anything that
 * pulls in malloc fails to link. */

ENTRY(Reset_Handler)

MEMORY
{
  FLASH1 (rx)  : ORIGIN = 0x08000000, LENGTH = 1024K
  FLASH2 (rx)  : ORIGIN = 0x08100000, LENGTH = 1024K
  AXISRAM (rw) : ORIGIN = 0x24000000, LENGTH = 512K
}

STACK_SIZE = 1024;

SECTIONS
{
  /* 166 words; VTOR needs the table on a 1024-byte boundary, which the bank start is. */
  .isr_vector ORIGIN(FLASH1) :
  {
    KEEP(*(.isr_vector))
  } > FLASH1
  ASSERT(SIZEOF(.isr_vector) == 166 * 4, "the vector table must be 166 words")

  .text :
  {
    . = ALIGN(4);
    *(.text .text.* .gnu.linkonce.t.*)
    *(.glue_7) *(.glue_7t)
    *(.rodata .rodata.* .gnu.linkonce.r.*)
    . = ALIGN(4);
  } > FLASH1

  .ARM.extab : { *(.ARM.extab* .gnu.linkonce.armextab.*) } > FLASH1
  .ARM.exidx :
  {
    __exidx_start = .;
    *(.ARM.exidx* .gnu.linkonce.armexidx.*)
    __exidx_end = .;
  } > FLASH1

  .init_array :
  {
    . = ALIGN(4);
    __init_array_start = .;
    KEEP(*(SORT_BY_INIT_PRIORITY(.init_array.*)))
    KEEP(*(.init_array))
    __init_array_end = .;
  } > FLASH1

  .picture ORIGIN(FLASH2) :
  {
    *(.picture .picture.*)
    . = ALIGN(4);
  } > FLASH2

  .const_tables :
  {
    *(.const_tables .const_tables.*)
    . = ALIGN(4);
  } > FLASH2

  /* Initialised data, then picolibc's initialised thread-local block right
   * after it, so that one copy loop sets up both. */
  .data ORIGIN(AXISRAM) :
  {
    . = ALIGN(4);
    _sdata = .;
    *(.data .data.* .gnu.linkonce.d.*)
    . = ALIGN(4);
  } > AXISRAM AT > FLASH1
  _sidata = LOADADDR(.data);

  .tdata :
  {
    . = ALIGN(4);
    __tls_base = .;
    *(.tdata .tdata.* .gnu.linkonce.td.*)
    . = ALIGN(4);
    _edata = .;
  } > AXISRAM AT > FLASH1

  /* Zero-initialised: the thread-local part first (it must follow .tdata),
   * then ordinary .bss; one loop clears both. */
  .tbss (NOLOAD) :
  {
    _sbss = .;
    *(.tbss .tbss.* .gnu.linkonce.tb.*)
    *(.tcommon)
    . = ALIGN(4);
  } > AXISRAM
  .tbss_space (NOLOAD) :
  {
    . = ADDR(.tbss);
    . = . + SIZEOF(.tbss);
  } > AXISRAM

  .bss (NOLOAD) :
  {
    . = ALIGN(4);
    *(.bss .bss.* .gnu.linkonce.b.*)
    *(COMMON)
    . = ALIGN(4);
    _ebss = .;
  } > AXISRAM

  .stack (NOLOAD) :
  {
    . = ALIGN(8);
    _sstack = .;
    . = . + STACK_SIZE;
    . = ALIGN(8);
    _estack = .;
  } > AXISRAM
  ASSERT(_estack - _sstack == STACK_SIZE, "the stack must be 1024 bytes")

  __tls_align = MAX(ALIGNOF(.tdata), ALIGNOF(.tbss));
  __arm32_tls_tcb_offset = MAX(8, __tls_align);

  /DISCARD/ : { *(.note.GNU-stack) *(.gnu_debuglink) }
}
