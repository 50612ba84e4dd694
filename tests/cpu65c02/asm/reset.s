; Entered through the reset vector after a power-on with all registers zero:
; A = X = Y = 0, S = 0xFD, P = 0x34.
        .include "commun.inc"

debut:
        jmp     echec           ; the reset vector does not point here

entree:
        VERIF   0, 0, 0, IF
        tsx
        cpx     #$FD
        bne     *
        jmp     succes

        .segment "VECTORS"
        .word   echec, entree, echec
