/* SPDX-License-Identifier: Apache-2.0 */
/* The application runs where the first stage looks for it (CODE_EXE_ADDR);
   its INFO block goes past its end (INFO_ADDR 0x00020000). */
MEMORY
{
  ROM (rx)  : ORIGIN = 0x00010000, LENGTH = 64K
  RAM (rwx) : ORIGIN = 0x20020000, LENGTH = 64K
}
INCLUDE sections.ld
