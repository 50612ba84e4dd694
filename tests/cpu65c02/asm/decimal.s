; Decimal mode: every pair of BCD operands and both carries, for ADC and SBC,
; against results computed in binary; then cases with V and non-decimal digits.
        .include "commun.inc"

        .zeropage
i:      .res 1                  ; first operand, binary 0..99
j:      .res 1                  ; second operand, binary 0..99
c:      .res 1                  ; carry in, 0 or 1
attendu: .res 1                 ; expected A (BCD)
p_att:  .res 1                  ; expected N, Z and C
unites: .res 1
dizaines: .res 1

        .bss
bcd:    .res 200                ; bcd[n] = n mod 100 in BCD

        .code
debut:
        ldx     #$FF
        txs
        cld
        ; bcd[] by counting digits in binary
        stz     unites
        stz     dizaines
        ldx     #0
table:  lda     dizaines
        asl     a
        asl     a
        asl     a
        asl     a
        ora     unites
        sta     bcd,x
        inc     unites
        lda     unites
        cmp     #10
        bne     :+
        stz     unites
        inc     dizaines
        lda     dizaines
        cmp     #10
        bne     :+
        stz     dizaines
:       inx
        cpx     #200
        bne     table

        stz     i
boucle_i:
        stz     j
boucle_j:
        stz     c
boucle_c:
        ; ADC: s = i + j + c, carry out when s >= 100
        cld
        lda     i
        clc
        adc     j
        clc
        adc     c
        jsr     attente
        sed
        lda     c
        lsr     a               ; C = c
        ldx     i
        lda     bcd,x
        ldx     j
        adc     bcd,x
        jsr     controle

        ; SBC: t = i + 99 - j + c, no borrow when t >= 100
        cld
        lda     i
        clc
        adc     #99
        sec
        sbc     j
        clc
        adc     c
        jsr     attente
        sed
        lda     c
        lsr     a
        ldx     i
        lda     bcd,x
        ldx     j
        sbc     bcd,x
        jsr     controle

        inc     c
        lda     c
        cmp     #2
        bne     boucle_c
        inc     j
        lda     j
        cmp     #100
        bne     boucle_j
        inc     i
        lda     i
        cmp     #100
        bne     boucle_i
        cld

        ; Table: op (0 ADC, 1 SBC), a, m, carry in, result, N V Z C
        ldx     #0
cas:    lda     cas_table,x
        cmp     #$FF
        beq     fin_cas
        lda     cas_table+3,x   ; carry in, with D set
        ora     #DF
        pha
        lda     cas_table+1,x
        ldy     cas_table,x
        bne     :+
        plp
        adc     cas_table+2,x
        bra     :++
:       plp
        sbc     cas_table+2,x
:       php
        cld
        cmp     cas_table+4,x
        bne     *
        pla
        and     #NF | VF | ZF | CF | DF
        eor     #DF
        cmp     cas_table+5,x
        bne     *
        txa
        clc
        adc     #6
        tax
        bra     cas
fin_cas:
        jmp     succes

; From binary s in A (0..199): expected BCD result and N Z C.
attente:
        tax
        lda     bcd,x
        sta     attendu
        ldy     #0
        cpx     #100
        bcc     :+
        iny                     ; carry out
:       sty     p_att
        lda     attendu
        bne     :+
        lda     #ZF
        tsb     p_att
        lda     attendu
:       and     #NF
        tsb     p_att
        rts

; A and P after the decimal instruction against the expectation.
controle:
        php
        cld
        cmp     attendu
        bne     *
        pla
        and     #NF | ZF | CF
        cmp     p_att
        bne     *
        rts

cas_table:
        .byte   0, $58, $46, 1, $05, VF | CF
        .byte   0, $99, $01, 0, $00, ZF | CF
        .byte   0, $50, $50, 0, $00, ZF | VF | CF
        .byte   0, $79, $00, 1, $80, NF
        .byte   0, $0F, $0F, 0, $14, 0
        .byte   0, $FF, $FF, 0, $54, CF
        .byte   0, $9A, $00, 0, $00, ZF | CF
        .byte   1, $00, $0A, 0, $9F, NF
        .byte   1, $00, $01, 1, $99, NF
        .byte   1, $10, $01, 1, $09, CF
        .byte   1, $AA, $55, 1, $55, VF | CF
        .byte   1, $80, $01, 1, $79, VF | CF
        .byte   1, $20, $30, 1, $90, NF
        .byte   1, $90, $10, 1, $80, NF | CF
        .byte   $FF

        .segment "VECTORS"
        .word   echec, echec, echec
