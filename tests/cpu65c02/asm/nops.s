; Undefined opcodes: each is followed by a PHA, so a wrong length either runs
; an operand byte 0x00 as BRK (vector: echec) or skips the PHA (stack count).
; Registers and flags stay as they were.
        .include "commun.inc"

.macro  NOP1    op
        .byte   op
        pha
.endmacro
.macro  NOP2    op
        .byte   op, $00
        pha
.endmacro
.macro  NOP3    op
        .byte   op, $00, $00
        pha
.endmacro

debut:
        ldx     #$FF
        txs
        PRET    $5A, $11, $22, NF | VF | ZF | CF
        .repeat 16, h
        NOP1    h * $10 + $03
        NOP1    h * $10 + $0B
        .endrepeat
        NOP2    $02
        NOP2    $22
        NOP2    $42
        NOP2    $62
        NOP2    $82
        NOP2    $C2
        NOP2    $E2
        NOP2    $44
        NOP2    $54
        NOP2    $D4
        NOP2    $F4
        NOP3    $5C
        NOP3    $DC
        NOP3    $FC
        VERIF   $5A, $11, $22, NF | VF | ZF | CF
        tsx
        cpx     #$FF - 46
        bne     *
        jmp     succes

        .segment "VECTORS"
        .word   echec, echec, echec
