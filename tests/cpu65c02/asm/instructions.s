; Every instruction form with its flags: each addressing mode of each
; instruction on the same operand must give the same result.
        .include "commun.inc"

zc      = $40                   ; zero-page operand; zp,X uses zc-5 with x = 5
ac      = $0300                 ; absolute operand; abs,X and abs,Y use x = 5, y = 7
pzx     = $50                   ; (pzx-5,X) -> ac
pzy     = $52                   ; (pzy),Y -> ac - 7
pz      = $54                   ; (pz) -> ac

; Read instruction of the accumulator group, in its nine modes.
.macro  ALU     op, va, m, vp, ra, rp
        POSER   zc, m
        POSER   ac, m
        PRET    va, 5, 7, vp
        op      #m
        VERIF   ra, 5, 7, rp
        PRET    va, 5, 7, vp
        op      zc
        VERIF   ra, 5, 7, rp
        PRET    va, 5, 7, vp
        op      zc-5,x
        VERIF   ra, 5, 7, rp
        PRET    va, 5, 7, vp
        op      ac
        VERIF   ra, 5, 7, rp
        PRET    va, 5, 7, vp
        op      ac-5,x
        VERIF   ra, 5, 7, rp
        PRET    va, 5, 7, vp
        op      ac-7,y
        VERIF   ra, 5, 7, rp
        PRET    va, 5, 7, vp
        op      (pzx-5,x)
        VERIF   ra, 5, 7, rp
        PRET    va, 5, 7, vp
        op      (pzy),y
        VERIF   ra, 5, 7, rp
        PRET    va, 5, 7, vp
        op      (pz)
        VERIF   ra, 5, 7, rp
.endmacro

; Read-modify-write instruction: A, zp, zp,X, abs, abs,X.
.macro  RMW     op, m, vp, rm, rp
        PRET    m, 5, 7, vp
        op      a
        VERIF   rm, 5, 7, rp
        POSER   zc, m
        PRET    $EE, 5, 7, vp
        op      zc
        VERIF   $EE, 5, 7, rp
        MEM     zc, rm
        POSER   zc, m
        PRET    $EE, 5, 7, vp
        op      zc-5,x
        VERIF   $EE, 5, 7, rp
        MEM     zc, rm
        POSER   ac, m
        PRET    $EE, 5, 7, vp
        op      ac
        VERIF   $EE, 5, 7, rp
        MEM     ac, rm
        POSER   ac, m
        PRET    $EE, 5, 7, vp
        op      ac-5,x
        VERIF   $EE, 5, 7, rp
        MEM     ac, rm
.endmacro

; TSB, TRB: zp and abs.
.macro  TSTB    op, va, m, vp, rm, rp
        POSER   zc, m
        PRET    va, 5, 7, vp
        op      zc
        VERIF   va, 5, 7, rp
        MEM     zc, rm
        POSER   ac, m
        PRET    va, 5, 7, vp
        op      ac
        VERIF   va, 5, 7, rp
        MEM     ac, rm
.endmacro

; BIT: imm (Z only), zp, zp,X, abs, abs,X.
.macro  BITT    va, m, vp, rp_imm, rp
        POSER   zc, m
        POSER   ac, m
        PRET    va, 5, 7, vp
        bit     #m
        VERIF   va, 5, 7, rp_imm
        PRET    va, 5, 7, vp
        bit     zc
        VERIF   va, 5, 7, rp
        PRET    va, 5, 7, vp
        bit     zc-5,x
        VERIF   va, 5, 7, rp
        PRET    va, 5, 7, vp
        bit     ac
        VERIF   va, 5, 7, rp
        PRET    va, 5, 7, vp
        bit     ac-5,x
        VERIF   va, 5, 7, rp
.endmacro

.macro  LDXT    m, vp, rp
        POSER   zc, m
        POSER   ac, m
        PRET    $EE, $EE, 7, vp
        ldx     #m
        VERIF   $EE, m, 7, rp
        PRET    $EE, $EE, 7, vp
        ldx     zc
        VERIF   $EE, m, 7, rp
        PRET    $EE, $EE, 7, vp
        ldx     zc-7,y
        VERIF   $EE, m, 7, rp
        PRET    $EE, $EE, 7, vp
        ldx     ac
        VERIF   $EE, m, 7, rp
        PRET    $EE, $EE, 7, vp
        ldx     ac-7,y
        VERIF   $EE, m, 7, rp
.endmacro

.macro  LDYT    m, vp, rp
        POSER   zc, m
        POSER   ac, m
        PRET    $EE, 5, $EE, vp
        ldy     #m
        VERIF   $EE, 5, m, rp
        PRET    $EE, 5, $EE, vp
        ldy     zc
        VERIF   $EE, 5, m, rp
        PRET    $EE, 5, $EE, vp
        ldy     zc-5,x
        VERIF   $EE, 5, m, rp
        PRET    $EE, 5, $EE, vp
        ldy     ac
        VERIF   $EE, 5, m, rp
        PRET    $EE, 5, $EE, vp
        ldy     ac-5,x
        VERIF   $EE, 5, m, rp
.endmacro

; CPX / CPY: imm, zp, abs.
.macro  CPT     op, vx, vy, m, vp, rp
        POSER   zc, m
        POSER   ac, m
        PRET    $EE, vx, vy, vp
        op      #m
        VERIF   $EE, vx, vy, rp
        PRET    $EE, vx, vy, vp
        op      zc
        VERIF   $EE, vx, vy, rp
        PRET    $EE, vx, vy, vp
        op      ac
        VERIF   $EE, vx, vy, rp
.endmacro

; Store of value v from register (A/X/Y) in a given mode; P must not change.
.macro  STT     instr, va, vx, vy, cible, v
        POSER   cible, 0
        PRET    va, vx, vy, NF | CF
        instr
        VERIF   va, vx, vy, NF | CF
        MEM     cible, v
.endmacro

; Branch: taken or not, for the flags given.
.macro  BR      op, vp, pris
        PRET    0, 0, 0, vp
        op      :+
        .if pris
        jmp     *
        .else
        bra     :++
        .endif
:       .if pris
        bra     :+
        .else
        jmp     *
        .endif
:
.endmacro

debut:
        ldx     #$FF
        txs
        POSER   pzx, <ac
        POSER   pzx+1, >ac
        POSER   pzy, <(ac-7)
        POSER   pzy+1, >(ac-7)
        POSER   pz, <ac
        POSER   pz+1, >ac

        ; Loads
        ALU     lda, $EE, $80, ZF, $80, NF
        ALU     lda, $EE, $00, NF, $00, ZF
        ALU     lda, $EE, $7F, NF | ZF | CF | VF, $7F, CF | VF
        LDXT    $80, ZF, NF
        LDXT    $00, NF | CF, ZF | CF
        LDYT    $80, ZF, NF
        LDYT    $00, NF | VF, ZF | VF
        ; Logic
        ALU     ora, $0F, $F0, ZF, $FF, NF
        ALU     ora, $00, $00, NF | CF, $00, ZF | CF
        ALU     and, $F0, $0F, NF, $00, ZF
        ALU     and, $FF, $81, ZF | VF, $81, NF | VF
        ALU     eor, $FF, $FF, NF, $00, ZF
        ALU     eor, $0F, $F0, CF, $FF, NF | CF
        ; Binary arithmetic
        ALU     adc, $7F, $01, 0, $80, NF | VF
        ALU     adc, $FF, $01, 0, $00, ZF | CF
        ALU     adc, $10, $20, CF, $31, 0
        ALU     adc, $80, $FF, VF, $7F, VF | CF
        ALU     sbc, $00, $01, CF, $FF, NF
        ALU     sbc, $80, $01, CF, $7F, VF | CF
        ALU     sbc, $05, $05, CF, $00, ZF | CF
        ALU     sbc, $05, $03, 0, $01, CF
        ; Compare
        ALU     cmp, $40, $40, NF, $40, ZF | CF
        ALU     cmp, $40, $41, CF | ZF, $40, NF
        ALU     cmp, $40, $3F, VF, $40, CF | VF
        ALU     cmp, $01, $FF, 0, $01, 0
        CPT     cpx, $40, 7, $40, NF, ZF | CF
        CPT     cpx, $40, 7, $41, CF, NF
        CPT     cpx, $80, 7, $01, 0, CF
        CPT     cpy, 5, $40, $40, NF, ZF | CF
        CPT     cpy, 5, $40, $41, CF, NF
        CPT     cpy, 5, $80, $01, 0, CF
        ; BIT
        BITT    $FF, $00, NF | VF, NF | VF | ZF, ZF
        BITT    $01, $C0, 0, ZF, NF | VF | ZF
        BITT    $41, $41, NF | ZF, NF, VF
        ; Shifts, rotations, increments (INC/DEC keep C and V)
        RMW     asl, $81, 0, $02, CF
        RMW     asl, $40, CF, $80, NF
        RMW     asl, $80, 0, $00, ZF | CF
        RMW     lsr, $81, NF, $40, CF
        RMW     lsr, $01, 0, $00, ZF | CF
        RMW     rol, $80, CF, $01, CF
        RMW     rol, $40, 0, $80, NF
        RMW     ror, $01, CF, $80, NF | CF
        RMW     ror, $02, 0, $01, 0
        RMW     ror, $01, 0, $00, ZF | CF
        RMW     inc, $FF, CF | VF, $00, ZF | CF | VF
        RMW     inc, $7F, ZF, $80, NF
        RMW     dec, $01, NF | CF, $00, ZF | CF
        RMW     dec, $00, VF, $FF, NF | VF
        TSTB    tsb, $0F, $F0, NF | VF | CF, $FF, NF | VF | CF | ZF
        TSTB    tsb, $01, $81, ZF, $81, 0
        TSTB    trb, $0F, $FF, ZF, $F0, 0
        TSTB    trb, $FF, $81, 0, $00, 0
        TSTB    trb, $0F, $F0, 0, $F0, ZF

        ; Stores in every mode, flags untouched
        STT     {sta zc}, $A5, 5, 7, zc, $A5
        STT     {sta zc-5,x}, $A5, 5, 7, zc, $A5
        STT     {sta ac}, $A5, 5, 7, ac, $A5
        STT     {sta ac-5,x}, $A5, 5, 7, ac, $A5
        STT     {sta ac-7,y}, $A5, 5, 7, ac, $A5
        STT     {sta (pzx-5,x)}, $A5, 5, 7, ac, $A5
        STT     {sta (pzy),y}, $A5, 5, 7, ac, $A5
        STT     {sta (pz)}, $A5, 5, 7, ac, $A5
        STT     {stx zc}, $EE, $C3, 7, zc, $C3
        STT     {stx zc-7,y}, $EE, $C3, 7, zc, $C3
        STT     {stx ac}, $EE, $C3, 7, ac, $C3
        STT     {sty zc}, $EE, 5, $3C, zc, $3C
        STT     {sty zc-5,x}, $EE, 5, $3C, zc, $3C
        STT     {sty ac}, $EE, 5, $3C, ac, $3C
        POSER   zc, $FF
        PRET    $11, 5, 7, NF | CF
        stz     zc
        VERIF   $11, 5, 7, NF | CF
        MEM     zc, 0
        POSER   zc, $FF
        PRET    $11, 5, 7, NF | CF
        stz     zc-5,x
        VERIF   $11, 5, 7, NF | CF
        MEM     zc, 0
        POSER   ac, $FF
        PRET    $11, 5, 7, NF | CF
        stz     ac
        VERIF   $11, 5, 7, NF | CF
        MEM     ac, 0
        POSER   ac, $FF
        PRET    $11, 5, 7, NF | CF
        stz     ac-5,x
        VERIF   $11, 5, 7, NF | CF
        MEM     ac, 0

        ; Transfers, register increments and decrements
        PRET    $80, 0, 0, ZF
        tax
        VERIF   $80, $80, 0, NF
        PRET    $00, 1, 1, NF
        tay
        VERIF   $00, 1, 0, ZF
        PRET    $55, $00, 1, CF
        txa
        VERIF   $00, $00, 1, ZF | CF
        PRET    $55, 1, $FF, 0
        tya
        VERIF   $FF, 1, $FF, NF
        PRET    0, 0, 0, 0
        inx
        VERIF   0, 1, 0, 0
        PRET    0, $FF, 0, 0
        inx
        VERIF   0, 0, 0, ZF
        PRET    0, 0, $7F, 0
        iny
        VERIF   0, 0, $80, NF
        PRET    0, 0, 0, ZF
        dex
        VERIF   0, $FF, 0, NF
        PRET    0, 0, 1, NF
        dey
        VERIF   0, 0, 0, ZF
        ; TSX sets flags, TXS does not
        PRET    0, $80, 0, ZF
        txs
        VERIF   0, $80, 0, ZF
        PRET    0, 0, 0, 0
        tsx
        VERIF   0, $80, 0, NF
        ldx     #$FF
        txs

        ; Flag instructions
        PRET    0, 0, 0, NF | VF | DF | IF | ZF | CF
        clc
        VERIF   0, 0, 0, NF | VF | DF | IF | ZF
        PRET    0, 0, 0, 0
        sec
        VERIF   0, 0, 0, CF
        PRET    0, 0, 0, NF | VF | DF | IF | ZF | CF
        cli
        VERIF   0, 0, 0, NF | VF | DF | ZF | CF
        PRET    0, 0, 0, 0
        sei
        VERIF   0, 0, 0, IF
        PRET    0, 0, 0, NF | VF | DF | IF | ZF | CF
        clv
        VERIF   0, 0, 0, NF | DF | IF | ZF | CF
        PRET    0, 0, 0, NF | VF | DF | IF | ZF | CF
        cld
        VERIF   0, 0, 0, NF | VF | IF | ZF | CF
        PRET    0, 0, 0, 0
        sed
        VERIF   0, 0, 0, DF
        cld

        ; Stack: pushes and pulls, PLx set N and Z, PHP pushes bits 4 and 5
        PRET    $81, $00, $7F, 0
        pha
        phx
        phy
        php
        tsx
        cpx     #$FB
        bne     *
        MEM     $01FF, $81
        MEM     $01FE, $00
        MEM     $01FD, $7F
        MEM     $01FC, $30
        PRET    0, 0, 0, NF | ZF | CF
        plp
        VERIF   0, 0, 0, 0
        PRET    0, 0, 0, 0
        ply
        VERIF   0, 0, $7F, 0
        PRET    0, 0, 0, 0
        plx
        VERIF   0, 0, 0, ZF
        PRET    0, 0, 0, 0
        pla
        VERIF   $81, 0, 0, NF
        tsx
        cpx     #$FF
        bne     *

        ; Branches on each flag, taken and not taken, and BRA
        BR      bpl, 0, 1
        BR      bpl, NF, 0
        BR      bmi, NF, 1
        BR      bmi, 0, 0
        BR      bvc, 0, 1
        BR      bvc, VF, 0
        BR      bvs, VF, 1
        BR      bvs, 0, 0
        BR      bcc, 0, 1
        BR      bcc, CF, 0
        BR      bcs, CF, 1
        BR      bcs, 0, 0
        BR      bne, 0, 1
        BR      bne, ZF, 0
        BR      beq, ZF, 1
        BR      beq, 0, 0
        BR      bra, NF | VF | ZF | CF, 1

        ; Jumps
        jmp     saut1
        jmp     *
saut1:  jmp     (vecteur)
        jmp     *
saut2:  ldx     #2
        jmp     (table,x)
        jmp     *
saut3:
        ; JSR pushes its last byte's address; RTS adds 1
        jsr     sousprog
retour: cpx     #<(retour-1)
        bne     *
        cpy     #>(retour-1)
        bne     *
        ; BRK pushes pc + 2 and P with B set, clears D, sets I; RTI comes back
        PRET    $12, 0, 0, DF | NF | CF
        brk
        .byte   $EA                 ; skipped signature byte
apres_brk:
        VERIF   $12, $5A, $A5, DF | NF | CF
        tsx
        cpx     #$FF
        bne     *
        jmp     succes

sousprog:
        tsx
        lda     $0101,x
        pha
        lda     $0102,x
        tay
        pla
        tax
        rts

; Entered by BRK with p = N D C (bits 4 and 5 set).
brk_entree:
        php
        pla
        cmp     #NF | CF | IF | $30  ; D cleared, I set
        bne     *
        tsx
        lda     $0101,x
        cmp     #NF | DF | CF | $30
        bne     *
        lda     $0102,x
        cmp     #<apres_brk
        bne     *
        lda     $0103,x
        cmp     #>apres_brk
        bne     *
        ldx     #$5A
        ldy     #$A5
        lda     #$12
        rti

vecteur: .word  saut2
table:  .word   echec, saut3

        .segment "VECTORS"
        .word   echec, echec, brk_entree
