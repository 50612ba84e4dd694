; The runner delivers an NMI every 2000 cycles. The handler checks the pushed
; status (B clear, bit 5 set), its own status (D clear, I set) and the pushed
; return address, then redirects the return; RTI must restore A, X, Y, P, S.
        .include "commun.inc"

        .zeropage
compte: .res 1

        .code
debut:
        ldx     #$FF
        txs
        stz     compte
        PRET    $C3, $3C, $99, NF | VF | DF | CF
attente:
        nop
        bra     attente
apres:
        VERIF   $C3, $3C, $99, NF | VF | DF | CF
        tsx
        cpx     #$FF
        bne     *
        lda     compte
        cmp     #1
        bne     *
        ; I set does not mask the NMI
        sei
:       lda     compte
        cmp     #2
        bne     :-
        jmp     succes

nmi:
        php
        pha
        phx
        inc     compte
        lda     compte
        cmp     #1
        bne     fin
        tsx
        lda     $0103,x         ; the handler's own status
        cmp     #NF | VF | IF | CF | $30
        bne     *
        lda     $0104,x         ; the pushed status
        cmp     #NF | VF | DF | CF | $20
        bne     *
        lda     $0106,x
        cmp     #>attente
        bne     *
        lda     $0105,x
        cmp     #<attente
        beq     :+
        cmp     #<(attente + 1)
        bne     *
:       lda     #<apres
        sta     $0105,x
        lda     #>apres
        sta     $0106,x
fin:    plx
        pla
        plp
        rti

        .segment "VECTORS"
        .word   nmi, echec, echec
