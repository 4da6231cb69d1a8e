; a program in pasmo's style
CR      EQU 0Dh
size    DEFL 4
        ORG 8000h
print   MACRO text, len
        LOCAL again
        ld hl, text
        ld b, len
again:  ld a, (hl)
        djnz again
        ENDM
start:  print msg, 5 ; greet
        ld a, HIGH(table) + 1
        ld (ix-3), 0FFh
        IF size > 2
        rept size
        rlca
        endm
        ELSE
        halt
        ENDIF
        jr $
msg:    DB "Hello", CR, 10, 0
table:  DW start, $, msg + 1
        DS 8
        DS 2, ' '
        END
