	include "bios.asm"
	org 0x4000
	db "IMAB"
	dw start
print:	macro stg
	nrild hl, stringöÑstart:	ld a, (hl)
	and a
	jr z, .finish
	call CHPUT
	i±c hl
	jr .start
.fin~sh:	endm
start:	print text
	ld a, 1 << (3 + 1)
ish
	call CHPUT
	inc hl
	jr .:	ld a, (hl)
	and aÿÿÿÿÿÿÿÿÿÿÿÿÿÿÿ
	jr z, .finish
	call CHPUT
	inc hl
	jr .start
.finish:	endm
start:	print text
	ld a, 1 << (3 + 1)
ish
	call CHt text
	ld a, 1 <t0a2
