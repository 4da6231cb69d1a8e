	org 100h
start:	sll b
	ld a,ixh
	ld hl,missing
	ld a,1 << 3 + 1
	rept count
	nop
	endm
	irp x,1,2
	db x
	endm
	frobnicate
	if undefined
	nop
	endif
	ld a,(ix+300)
	db 300, 'a\tb'
long_label_name: jp long_label_name
#if 1
	nop
#endif
