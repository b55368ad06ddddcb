/* SPDX-License-Identifier: Apache-2.0 */
/* The first stage is what the core starts at reset, at address 0. */
MEMORY
{
  ROM (rx)  : ORIGIN = 0x00000000, LENGTH = 64K
  RAM (rwx) : ORIGIN = 0x20000000, LENGTH = 128K
}
INCLUDE sections.ld
